#pragma once
// The platform's services and how the shell is built. Only start-up uses this header.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_dispatcher.h"
#include "platform/desktop.h"
#include "platform/page_asset.h"
#include "platform/shell.h"
#include "platform/window_spec.h"

namespace dunra {

enum class WindowEvent { CloseRequested };

/// The shell's own calls for updating the program, which pages make besides their commands.
/// Each answers through `respond` exactly once, from any thread, now or later.
struct UpdateCalls {
  /// null, or the update found: {available, version, body}.
  std::function<void(std::function<void(CommandReply)> respond)> check;
  /// Downloads and installs the update found; `on_event` gets each download report, in order,
  /// before `respond`.
  std::function<void(std::function<void(nlohmann::ordered_json)> on_event, std::function<void(CommandReply)> respond)>
      download_and_install;
  /// Starts the installed program and ends this one. Main thread.
  std::function<void(std::function<void(CommandReply)> respond)> relaunch;
};

struct ShellConfig {
  std::vector<WindowSpec> windows;
  /// The page server: a request path of the application's origin to its answer.
  std::function<std::optional<Asset>(std::string_view path)> serve;
  CommandDispatcher dispatcher;
  /// The shell operations ("invoke", "version", ...) a page may call; every other one is refused.
  std::vector<std::string> page_operations;
  /// Every window's events; the window itself is never destroyed.
  std::function<void(std::string_view label, WindowEvent event)> on_window_event;
  std::string version;
  UpdateCalls updates;
  /// Where the shell tells what went wrong outside a call (the tray's bus); may be empty.
  std::function<void(std::string_view line)> log;
};

class AudioHost;
class Clipboard;
class CredentialStore;
class FrontmostSource;
class KeyInjector;
class KeyboardSource;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Desktop& desktop() = 0;
  virtual CredentialStore& credentials() = 0;
  virtual AudioHost& audio() = 0;
  virtual KeyboardSource& keyboard() = 0;
  virtual KeyInjector& injector() = 0;
  virtual FrontmostSource& frontmost() = 0;
  /// The clipboard; exists once build_shell succeeded. Main thread only.
  virtual Clipboard& clipboard() = 0;
  /// Connects to the display and makes the shell; an error text when there is no display.
  /// Main thread only.
  virtual Result<std::unique_ptr<Shell>> build_shell(ShellConfig config) = 0;
};

/// The Linux platform; `data_dir` is the program's data folder, which names its single instance.
std::unique_ptr<Platform> make_platform(std::filesystem::path data_dir);

/// A command line that asks the running instance for something instead of starting the program
/// (`--hotkey press|release|toggle`): handled here, with what it did told on stderr, giving the
/// process's exit status; nullopt for a command line that starts the program.
std::optional<int> run_instance_command(const std::filesystem::path& data_dir, const std::vector<std::string>& args);

}  // namespace dunra
