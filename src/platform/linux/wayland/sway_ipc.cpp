#include "platform/linux/wayland/sway_ipc.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace dunra {

namespace {

constexpr std::string_view kMagic = "i3-ipc";
constexpr std::size_t kHeader = kMagic.size() + 8;

void append_u32(std::string& out, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

std::uint32_t read_u32(const std::string& in, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, in.data() + at, 4);
  return value;
}

// Both the press and the release, for each combination; sway takes them as one command list.
std::string bind_list(const std::vector<SwayCombo>& combos, bool bind) {
  std::string out;
  for (const SwayCombo& combo : combos) {
    for (bool release : {false, true}) {
      if (!out.empty()) out += "; ";
      out += bind ? "bindcode " : "unbindcode ";
      out += release ? "--release " : "--no-repeat ";
      out += combo.text();
      if (bind) out += " " + std::string(release ? kSwayReleaseCommand : kSwayPressCommand);
    }
  }
  return out;
}

}  // namespace

std::string sway_frame(std::uint32_t type, std::string_view payload) {
  std::string out(kMagic);
  append_u32(out, static_cast<std::uint32_t>(payload.size()));
  append_u32(out, type);
  out.append(payload);
  return out;
}

SwayFrameRead take_sway_frame(std::string& buffer) {
  std::size_t known = std::min(buffer.size(), kMagic.size());
  if (buffer.compare(0, known, kMagic, 0, known) != 0) return {std::nullopt, true};
  if (buffer.size() < kHeader) return {};
  std::size_t length = read_u32(buffer, kMagic.size());
  if (buffer.size() < kHeader + length) return {};
  SwayMessage message{read_u32(buffer, kMagic.size() + 4), buffer.substr(kHeader, length)};
  buffer.erase(0, kHeader + length);
  return {std::move(message), false};
}

std::string SwayCombo::text() const {
  std::string out;
  for (const std::string& m : modifiers) out += m + "+";
  return out + key;
}

std::vector<SwayCombo> sway_combos(const std::vector<SwayHotkeyPart>& parts) {
  std::vector<SwayCombo> combos;
  const SwayHotkeyPart* other = nullptr;
  for (const SwayHotkeyPart& part : parts) {
    if (part.keys.empty()) return {};
    if (part.modifier) continue;
    if (other) return {};
    other = &part;
  }
  // The combinations in which `last` is pressed while every other part is held.
  auto pressed_last = [&](const SwayHotkeyPart& last) {
    std::vector<std::string> held;
    for (const SwayHotkeyPart& part : parts) {
      if (&part != &last) held.push_back(*part.modifier);
    }
    for (const std::string& key : last.keys) combos.push_back({held, key});
  };
  if (other) pressed_last(*other);
  else for (const SwayHotkeyPart& part : parts) pressed_last(part);
  return combos;
}

std::string sway_bind_command(const std::vector<SwayCombo>& combos) { return bind_list(combos, true); }

std::string sway_unbind_command(const std::vector<SwayCombo>& combos) { return bind_list(combos, false); }

std::optional<SwayHotkeyEvent> sway_hotkey_event(std::string_view payload) {
  auto event = nlohmann::json::parse(payload, nullptr, false);
  if (!event.is_object()) return std::nullopt;
  auto binding = event.find("binding");
  if (binding == event.end() || !binding->is_object()) return std::nullopt;
  auto command = binding->find("command");
  if (command == binding->end() || !command->is_string()) return std::nullopt;
  if (*command == kSwayPressCommand) return SwayHotkeyEvent::kPress;
  if (*command == kSwayReleaseCommand) return SwayHotkeyEvent::kRelease;
  return std::nullopt;
}

std::optional<std::string> sway_command_error(std::string_view payload) {
  auto replies = nlohmann::json::parse(payload, nullptr, false);
  if (!replies.is_array()) return "sway answered no command list";
  for (const auto& reply : replies) {
    if (reply.is_object() && reply.value("success", false)) continue;
    std::string error = reply.is_object() ? reply.value("error", "") : "";
    return error.empty() ? "sway refused the command" : error;
  }
  return std::nullopt;
}

}  // namespace dunra
