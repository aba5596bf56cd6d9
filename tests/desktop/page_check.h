#pragma once
// Checks of an embedded page in the real shell: the page is loaded from the program's asset table
// on our own scheme in a shown WebKitGTK window, its bridge answered by a scripted command table;
// a test evaluates script in it, sends it events and takes PNG snapshots. Main thread; call
// gtk_init_check first (PageCheck::start does).
#include <cairo.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "context/assets.h"
#include "context/page_rights.h"
#include "context/window_table.h"
#include "desktop/page_script.h"
#include "desktop/program_under_test.h"
#include "platform/linux/gtk_shell.h"

namespace dunra::desktop_test {

/// Where snapshots go: $DUNRA_SNAPSHOT_DIR, else build/snapshots.
inline std::filesystem::path snapshot_dir() {
  const char* dir = std::getenv("DUNRA_SNAPSHOT_DIR");
  std::filesystem::path out = dir && *dir ? dir : DUNRA_SNAPSHOT_DIR;
  std::filesystem::create_directories(out);
  return out;
}

class PageCheck {
 public:
  /// A scripted command: the arguments to the reply (or error text) the page receives.
  using Command = std::function<CommandReply(const nlohmann::json& args)>;

  /// Loads `page` ("menu.html") in a shown window of the window table's size for that page
  /// (`label` "menu" ...), with `commands` answering the bridge; other commands are refused as
  /// the dispatcher refuses them. Returns nullptr when the page did not load within 20 s.
  static std::unique_ptr<PageCheck> start(const std::string& label, std::map<std::string, Command> commands) {
    if (!display_ready(10s) || !gtk_init_check(nullptr, nullptr)) return nullptr;
    std::unique_ptr<PageCheck> check(new PageCheck(label, std::move(commands)));
    // Until the page commits, the view shows about:blank; wait for our own, fully loaded page.
    bool loaded = spin_until([&] {
      return check->eval("return location.protocol === 'dunra:' && document.readyState === 'complete'") == true;
    }, 20s);
    if (!loaded) return nullptr;
    return check;
  }

  WebKitWebView* view() { return shell_->web_view(label_); }
  /// `body` run as an async function in the page; its JSON result.
  nlohmann::json eval(const std::string& body) { return call_js(view(), body); }
  /// Spins the main loop until `condition` (a script expression) holds in the page.
  bool wait_for(const std::string& condition, std::chrono::milliseconds timeout = 10s) {
    return spin_until([&] { return eval("return Boolean(" + condition + ")") == true; }, timeout);
  }
  /// The core's event, as Shell::emit sends it.
  void emit(std::string_view event, const nlohmann::ordered_json& payload) { shell_->emit(event, payload); }
  /// Every command the page called, in order: name and arguments.
  const std::vector<std::pair<std::string, nlohmann::json>>& calls() const { return *calls_; }

  /// Writes what the window shows to snapshot_dir()/`name`.png and returns its path; empty on
  /// failure. Waits two frames first, so the last change is painted.
  std::filesystem::path snapshot(const std::string& name) {
    eval("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 0");
    struct Out {
      bool done = false;
      cairo_surface_t* surface = nullptr;
    } out;
    webkit_web_view_get_snapshot(
        view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Out*>(data);
          out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          out->done = true;
        },
        &out);
    if (!spin_until([&] { return out.done; }, 10s) || !out.surface) return {};
    std::filesystem::path png = snapshot_dir() / (name + ".png");
    bool written = cairo_surface_write_to_png(out.surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out.surface);
    return written ? png : std::filesystem::path();
  }

 private:
  PageCheck(const std::string& label, std::map<std::string, Command> commands)
      : label_(label), calls_(std::make_shared<std::vector<std::pair<std::string, nlohmann::json>>>()) {
    ShellConfig config;
    for (const WindowSpec& spec : window_table()) {
      if (spec.label == label) config.windows.push_back(spec);
    }
    config.serve = [](std::string_view path) { return serve_asset(embedded_assets(), path); };
    config.dispatcher = [calls = calls_, commands = std::move(commands)](
                            std::string name, nlohmann::json args, std::function<void(CommandReply)> respond) {
      calls->emplace_back(name, args);
      auto command = commands.find(name);
      if (command == commands.end()) return false;
      respond(command->second(args));
      return true;
    };
    config.page_operations = page_operations();
    config.version = "0.1.0";
    // The shell and its window live as long as the process, as in the program.
    shell_ = new GtkShell(std::move(config));
    shell_->create_windows();
    shell_->show_window_now(label);
  }

  std::string label_;
  std::shared_ptr<std::vector<std::pair<std::string, nlohmann::json>>> calls_;
  GtkShell* shell_ = nullptr;
};

}  // namespace dunra::desktop_test
