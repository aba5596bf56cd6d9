#include "pipeline/learning_commands.h"

#include "capture/clipboard_text.h"
#include "core/stores.h"
#include "pipeline/correction_learning.h"
#include "support/unicode.h"

namespace dunra {

namespace {

// Adds the pairs in order (an earlier one can refuse a later one) and writes the file under the
// dictionary's lock; a failed write leaves the entries in memory for the next write. The sync
// takes the locks itself, so it runs after the lock is released.
std::vector<DictEntry> add_to_dictionary(App& app, const std::vector<CorrectionPair>& kept,
                                         const DictionarySync& sync) {
  DunraState& state = *app.state;
  std::vector<DictEntry> learned;
  {
    std::lock_guard lock(state.dictionary->mutex);
    learned = add_corrections(state.dictionary->value, kept);
    if (learned.empty()) return learned;
    (void)write_dictionary_file(state.dictionary_path, state.dictionary->value);
  }
  sync(app);
  return learned;
}

}  // namespace

Result<std::vector<DictEntry>> learn_correction(App& app, std::string_view original, std::string_view corrected,
                                                const DictionarySync& sync) {
  if (!fits_learning_tables(original, corrected)) return fail(kLearningTextTooLong);
  auto kept = filter_word_corrections(diff_words(original, corrected), original, corrected);
  return add_to_dictionary(app, kept, sync);
}

Result<std::vector<DictEntry>> learn_from_clipboard(App& app, const DictionarySync& sync) {
  const std::string last = copy_of(*app.state->last_text);
  if (unicode::is_blank(last)) return fail("Zatím není co učit — nejdřív něco nadiktuj.");
  const std::string copied = read_clipboard_text(app).value_or("");
  if (unicode::is_blank(copied)) return fail("Schránka je prázdná. Oprav text, označ ho a zkopíruj (Ctrl+C).");
  if (!fits_learning_tables(last, copied)) return fail(kLearningTextTooLong);
  auto candidates = diff_words(last, copied);
  if (candidates.empty()) return fail("Nenašel jsem žádnou změnu oproti diktovanému textu.");
  auto kept = filter_word_corrections(candidates, last, copied);
  if (kept.empty()) return fail("Změny nevypadají jako oprava slov (jiná věta, nebo nesouvisející záměny).");
  auto learned = add_to_dictionary(app, kept, sync);
  if (learned.empty()) {
    return fail("Nenašel jsem žádnou novou opravu (slovo je již správné nebo by vzniklo řetězení).");
  }
  return learned;
}

}  // namespace dunra
