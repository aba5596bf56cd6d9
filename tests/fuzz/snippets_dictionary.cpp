// The dictionary replacement and the snippet expansion as a dictation runs them, one after the
// other. The input's first line is the text; each further line is an entry "from<TAB>to" of
// both lists. Neither step may make more of its text than the growth bound.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pipeline/dictionary_replace.h"
#include "pipeline/snippets_expand.h"
#include "pipeline/text_growth.h"

using namespace dunra;

namespace {

std::filesystem::path data_home;

}  // namespace

// A bound reached is logged: the log goes to a folder of this run, not the user's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  data_home = std::filesystem::temp_directory_path() / ("dunra-fuzz-snippets-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data_home);
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  std::atexit([] { std::filesystem::remove_all(data_home); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = fuzz::lines_of(fuzz::text_of(data, size));
  std::vector<DictEntry> dictionary;
  std::vector<Snippet> snippets;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    auto tab = std::min(lines[k].find('\t'), lines[k].size());
    std::string from(lines[k].substr(0, tab)), to(lines[k].substr(std::min(tab + 1, lines[k].size())));
    dictionary.push_back({from, to});
    snippets.push_back({from, to});
  }
  const std::string replaced = apply_dictionary(dictionary, lines[0]);
  fuzz::check(replaced.size() <= growth_limit(lines[0]), "the dictionary stays within the growth bound");
  const std::string expanded = expand_snippets(snippets, replaced);
  fuzz::check(expanded.size() <= growth_limit(replaced), "the snippets stay within the growth bound");
  return 0;
}
