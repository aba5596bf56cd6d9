#pragma once
// The two learning commands: a corrected text given by the page, or the last dictation against
// what the user corrected and copied. Main thread.
#include <functional>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "core/records.h"
#include "support/result.h"

namespace dunra {

/// Hands the changed dictionary to the service synchronisation (sync_dictionary in the program).
using DictionarySync = std::function<void(App&)>;

/// The entries learned from `original` corrected to `corrected` (possibly none); fails only when
/// the texts are too long to compare. A change is written to the dictionary file and synced.
Result<std::vector<DictEntry>> learn_correction(App& app, std::string_view original, std::string_view corrected,
                                                const DictionarySync& sync);

/// The entries learned from the last dictated text against the clipboard's text; fails with the
/// reason when nothing is learned.
Result<std::vector<DictEntry>> learn_from_clipboard(App& app, const DictionarySync& sync);

}  // namespace dunra
