#include "support/process_mark.h"

#include <signal.h>

#include <charconv>
#include <fmt/format.h>
#include <sstream>

#include "support/read_file.h"

namespace dunra {

namespace {

struct StatFields {
  pid_t group = 0;
  unsigned long long start_ticks = 0;
};

// The fields after the command name, which may hold spaces and parentheses itself: the 5th is
// the process group, the 22nd the start time.
std::optional<StatFields> stat_of(pid_t pid) {
  auto text = read_file(fmt::format("/proc/{}/stat", pid));
  if (!text) return std::nullopt;
  auto name_end = text->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text->substr(name_end + 1));
  StatFields stat;
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 5) stat.group = std::stoi(field);
    if (i == 22) stat.start_ticks = std::stoull(field);
  }
  if (!fields) return std::nullopt;
  return stat;
}

std::optional<std::string> boot_id() {
  auto text = read_file("/proc/sys/kernel/random/boot_id");
  if (!text || text->size() < 36) return std::nullopt;
  return text->substr(0, 36);
}

template <class Number>
bool parse_number(std::string_view text, Number& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<ProcessMark> process_mark(pid_t pid) {
  auto boot = boot_id();
  auto stat = stat_of(pid);
  if (!boot || !stat) return std::nullopt;
  return ProcessMark{*boot, pid, stat->start_ticks};
}

std::string mark_text(const ProcessMark& mark) {
  return fmt::format("{} {} {}\n", mark.boot_id, mark.pid, mark.start_ticks);
}

std::optional<ProcessMark> mark_from_text(std::string_view text) {
  if (!text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  auto first = text.find(' ');
  auto second = first == std::string_view::npos ? first : text.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  ProcessMark mark{std::string(text.substr(0, first)), 0, 0};
  if (mark.boot_id.empty() || !parse_number(text.substr(first + 1, second - first - 1), mark.pid) ||
      !parse_number(text.substr(second + 1), mark.start_ticks) || mark.pid <= 1) {
    return std::nullopt;
  }
  return mark;
}

bool end_group_of(const ProcessMark& mark) {
  auto boot = boot_id();
  auto stat = stat_of(mark.pid);
  if (!boot || *boot != mark.boot_id || !stat || stat->start_ticks != mark.start_ticks || stat->group != mark.pid) {
    return false;
  }
  return kill(-mark.pid, SIGKILL) == 0;
}

}  // namespace dunra
