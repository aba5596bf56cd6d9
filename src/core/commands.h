#pragma once
// The pages' commands: a name, a JSON object of arguments, one JSON reply or an error text.
// Each subsystem registers its own commands in the one table that the dispatcher serves.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app.h"
#include "platform/command_dispatcher.h"
#include "support/result.h"

namespace dunra {

// The arguments of one call. Each reader fails with the shell's argument error text
// ("invalid args `{key}` for command `{name}`: {reason}"); a handler returns that error as it is.
class CommandArgs {
 public:
  CommandArgs(std::string command, nlohmann::json args);

  const std::string& command() const { return command_; }
  const nlohmann::json& raw() const { return args_; }

  Result<std::string> text(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  /// The value under `key`, of any kind; fails only when the key is missing.
  Result<nlohmann::json> value(std::string_view key) const;
  /// The value under `key` read by `parse` (a function from a JSON value to a Result, such as a
  /// record list or settings reader); its error text becomes the reason of the argument error.
  template <class Parse>
  auto parsed(std::string_view key, Parse&& parse) const -> decltype(parse(std::declval<const nlohmann::json&>()));
  /// The argument error for `key` with the given reason.
  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  std::string command_;
  nlohmann::json args_;
};

template <class Parse>
auto CommandArgs::parsed(std::string_view key, Parse&& parse) const
    -> decltype(parse(std::declval<const nlohmann::json&>())) {
  auto v = value(key);
  if (!v) return fail(v.error());
  auto result = parse(*v);
  if (!result) return fail(invalid(key, result.error()));
  return result;
}

// Main: on the main thread, answered before the dispatch returns. Async: a task on the runtime.
// InOrder: off the main thread, one at a time in the order the pages called them (the commands
// that read and change the lists, whose changes must land in call order).
enum class CommandRuns { Main, Async, InOrder };

using CommandHandler = std::function<CommandReply(App&, const CommandArgs&)>;

struct CommandSpec {
  CommandRuns runs;
  CommandHandler handler;
};

class CommandTable {
 public:
  void add(std::string name, CommandRuns runs, CommandHandler handler);
  const CommandSpec* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, CommandSpec, std::less<>> commands_;
};

// Registration, one function per subsystem.
void register_core_commands(CommandTable& table);
void register_capture_commands(CommandTable& table);
void register_pipeline_commands(CommandTable& table);
void register_account_commands(CommandTable& table);

}  // namespace dunra
