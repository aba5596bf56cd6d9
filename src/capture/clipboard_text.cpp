#include "capture/clipboard_text.h"

#include "capture/main_thread.h"
#include "platform/clipboard.h"

namespace dunra {

std::optional<std::string> read_clipboard_text(App& app) {
  auto text = ask_main_thread<std::optional<std::string>>(
      app, [&app](auto reply) { app.clipboard->read_text(std::move(reply)); });
  return text ? *text : std::nullopt;
}

std::optional<std::string> read_marked_text(App& app) {
  auto text = ask_main_thread<std::optional<std::string>>(
      app, [&app](auto reply) { app.clipboard->read_marked_text(std::move(reply)); });
  return text ? *text : std::nullopt;
}

std::optional<std::uint64_t> clipboard_change_count(App& app) {
  return ask_main_thread<std::uint64_t>(app, [&app](auto reply) { reply(app.clipboard->change_count()); });
}

}  // namespace dunra
