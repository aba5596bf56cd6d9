#include "core/commands.h"

#include <fmt/format.h>

#include "support/json_reader.h"

namespace dunra {

namespace {

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

}  // namespace

CommandArgs::CommandArgs(std::string command, nlohmann::json args)
    : command_(std::move(command)), args_(std::move(args)) {}

std::string CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

Result<nlohmann::json> CommandArgs::value(std::string_view key) const {
  if (!args_.is_object() || !args_.contains(key)) {
    return fail(invalid(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  return args_.at(std::string(key));
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  return parsed(key, [](const nlohmann::json& v) -> Result<std::string> {
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    return v.get<std::string>();
  });
}

Result<double> CommandArgs::number(std::string_view key) const {
  return parsed(key, [](const nlohmann::json& v) -> Result<double> {
    if (!v.is_number()) return fail(invalid_type(v, "f64"));
    return v.get<double>();
  });
}

void CommandTable::add(std::string name, CommandRuns runs, CommandHandler handler) {
  commands_.insert_or_assign(std::move(name), CommandSpec{runs, std::move(handler)});
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, spec] : commands_) out.push_back(name);
  return out;
}

}  // namespace dunra
