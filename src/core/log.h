#pragma once
#include <string_view>

namespace dunra {

/// Appends "[unix seconds] message\n" to "dunra-log.txt" in the data directory, first moving a
/// file over 1,000,000 bytes to "dunra-log.1.txt". Never fails; any thread.
void append_log(std::string_view message);

}  // namespace dunra
