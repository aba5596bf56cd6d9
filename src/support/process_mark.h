#pragma once
// A process told apart from any later one that reuses its id: its id with its start time and the
// boot it started in, as /proc gives them, so that a process of an earlier run can be ended
// safely from its record. Any thread.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace dunra {

struct ProcessMark {
  std::string boot_id;
  pid_t pid = 0;
  unsigned long long start_ticks = 0;  // clock ticks after the boot
  friend bool operator==(const ProcessMark&, const ProcessMark&) = default;
};

/// The mark of the running process `pid`; nullopt when there is none.
std::optional<ProcessMark> process_mark(pid_t pid);

/// "<boot id> <pid> <start ticks>\n", and back: nullopt for any other text.
std::string mark_text(const ProcessMark& mark);
std::optional<ProcessMark> mark_from_text(std::string_view text);

/// Kills the process group that the marked process leads, only while that very process still
/// runs and leads its group; true when the group was killed.
bool end_group_of(const ProcessMark& mark);

}  // namespace dunra
