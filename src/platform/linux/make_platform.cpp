#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/allocator_settings.h"
#include "platform/linux/combined_keyboard_source.h"
#include "platform/linux/gnome_custom_shortcut.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_shell.h"
#include "platform/linux/hotkey_command.h"
#include "platform/linux/key_positions.h"
#include "platform/linux/linux_desktop.h"
#include "platform/linux/no_core_dumps.h"
#include "platform/linux/pulse_audio_host.h"
#include "platform/linux/secret_credential_store.h"
#include "platform/linux/wayland/data_control_clipboard.h"
#include "platform/linux/wayland/foreign_toplevel_frontmost.h"
#include "platform/linux/wayland/kde_global_shortcuts.h"
#include "platform/linux/wayland/kwin_fake_input_keyboard.h"
#include "platform/linux/wayland/kwin_script_frontmost.h"
#include "platform/linux/wayland/remote_desktop_portal_keyboard.h"
#include "platform/linux/wayland/virtual_keyboard_injector.h"
#include "platform/linux/wayland/wayland_hotkey_source.h"
#include "platform/linux/wayland/wayland_probe.h"
#include "platform/linux/wayland/xkb_keys.h"
#include "platform/linux/wayland/xwayland_chords.h"
#include "platform/linux/web_process_environment.h"
#include "platform/linux/x11/x11_frontmost.h"
#include "platform/linux/x11/x11_key_injector.h"
#include "platform/linux/x11/x11_keyboard_source.h"
#include "platform/platform.h"

namespace dunra {
namespace {

// The parts that both display servers share.
class LinuxPlatformBase : public Platform {
 public:
  explicit LinuxPlatformBase(std::filesystem::path data_dir) : desktop_(std::move(data_dir)) {}
  Desktop& desktop() override { return desktop_; }
  CredentialStore& credentials() override { return credentials_; }
  AudioHost& audio() override { return audio_; }
  Clipboard& clipboard() override { return *clipboard_; }

 protected:
  LinuxDesktop desktop_;
  SecretCredentialStore credentials_;
  PulseAudioHost audio_;
  std::unique_ptr<Clipboard> clipboard_;  // needs GTK
};

class X11Platform final : public LinuxPlatformBase {
 public:
  explicit X11Platform(std::filesystem::path data_dir) : LinuxPlatformBase(std::move(data_dir)), injector_(keyboard_) {}

  KeyboardSource& keyboard() override { return keyboard_; }
  KeyInjector& injector() override { return injector_; }
  FrontmostSource& frontmost() override { return frontmost_; }

  Result<std::unique_ptr<Shell>> build_shell(ShellConfig config) override {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    clipboard_ = std::make_unique<GtkTextClipboard>();
    return std::unique_ptr<Shell>(new GtkShell(std::move(config)));
  }

 private:
  X11KeyboardSource keyboard_;
  X11KeyInjector injector_;
  X11Frontmost frontmost_;
};

class NoChordInjector final : public KeyInjector {
 public:
  Result<std::unique_ptr<KeyEventSource>> open() override {
    return fail("the compositor lets this program type no keys");
  }
  std::optional<RouteNote> chord_route_missing() const override { return RouteNote{why, {}, {}}; }

  std::string why = "chord_none";  // the page's code for what is missing
};

// Why no chord can be typed: KWin gives its fake input only to a program started from the
// installed launcher; a virtual keyboard offered may still be refused.
std::string missing_chord_code(const WaylandRoutes& routes) {
  if (routes.chord == ChordRoute::kKwinFakeInput || routes.kwin) return "chord_kwin_launcher";
  if (routes.chord == ChordRoute::kVirtualKeyboard) return "chord_refused";
  return "chord_none";
}

class NoFrontmost final : public FrontmostSource {
 public:
  std::optional<FrontmostWindow> frontmost() override { return std::nullopt; }
};

class WaylandPlatform final : public LinuxPlatformBase {
 public:
  WaylandPlatform(std::filesystem::path data_dir, const WaylandSession& session)
      : LinuxPlatformBase(std::move(data_dir)),
        routes_(choose_routes(session)),
        hotkeys_(routes_.hotkey == HotkeyRoute::kSwayBindings) {
    desktop_.on_hotkey_command([this](HotkeyAction action) { hotkeys_.command(action); });
    // Made now, long before the first chord: the seat takes a new keyboard only at its first key.
    if (routes_.chord == ChordRoute::kVirtualKeyboard) injector_ = VirtualKeyboardInjector::connect();
    if (routes_.chord == ChordRoute::kKwinFakeInput) injector_ = KwinFakeInputKeyboard::connect();
    if (routes_.chord == ChordRoute::kRemoteDesktopPortal) {
      injector_ = std::make_unique<RemoteDesktopPortalKeyboard>(
          [this](std::string_view line) {
            if (log_) log_(line);
          },
          routes_.kwin);
    }
    if (routes_.frontmost == FrontmostRoute::kForeignToplevel) {
      auto toplevels = ForeignToplevelFrontmost::connect();
      toplevels_ = toplevels.get();
      frontmost_ = std::move(toplevels);
    }
    if (routes_.frontmost == FrontmostRoute::kKwinScript) {
      if (auto folder = desktop_.guard_dir()) frontmost_ = KwinScriptFrontmost::load(*folder);
    }
    if (routes_.hotkey == HotkeyRoute::kKGlobalAccel) kde_hotkeys_ = std::make_unique<KdeGlobalShortcuts>(hotkeys_);
    no_chords_.why = missing_chord_code(routes_);
    // GNOME hands no held key to programs; its own shortcut can run the toggle.
    if (session.gnome) {
      if (auto program = desktop_.program_file()) {
        desktop_.offer_toggle_shortcut(std::make_unique<GnomeCustomShortcut>(gnome_toggle_command(program->string())));
        hotkeys_.use_toggle_shortcut(desktop_.toggle_shortcut());
      }
    }
    // XWayland hands the program what X windows have: their keys, the window in front, chords.
    if (routes_.shell_on_x11()) x_front_ = std::make_unique<X11Frontmost>();
    if (routes_.hotkey_held_in_x_windows() || routes_.chords_in_x_windows()) x_keys_ = std::make_unique<X11KeyboardSource>();
    if (routes_.hotkey_held_in_x_windows()) {
      with_x_keys_ = std::make_unique<CombinedKeyboardSource>(
          hotkeys_, *x_keys_, "V oknech programů pro X11 (XWayland) Dunra klávesu slyší sama, i drženou.");
    }
    if (routes_.chords_in_x_windows()) {
      x_chords_ = std::make_unique<X11KeyInjector>(*x_keys_);
      KeyInjector& others = injector_ ? *injector_ : no_chords_;
      xwayland_chords_ = std::make_unique<XWaylandChords>(*x_front_, *x_chords_, others);
    }
  }

  KeyboardSource& keyboard() override {
    if (with_x_keys_) return *with_x_keys_;
    return kde_hotkeys_ ? static_cast<KeyboardSource&>(*kde_hotkeys_) : hotkeys_;
  }
  KeyInjector& injector() override {
    if (xwayland_chords_) return *xwayland_chords_;
    return injector_ ? *injector_ : no_chords_;
  }
  FrontmostSource& frontmost() override {
    if (frontmost_) return *frontmost_;
    if (routes_.frontmost == FrontmostRoute::kXWaylandWindows) return *x_front_;
    return no_frontmost_;
  }

  Result<std::unique_ptr<Shell>> build_shell(ShellConfig config) override {
    // Without a layer shell the overlay can only keep off the focus as an X window: the whole
    // shell goes through XWayland then, so that its clipboard is the X one XWayland hands on.
    if (routes_.shell_on_x11()) gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    const bool gtk_on_wayland = GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
    UnfocusedWindowKind unfocused = UnfocusedWindowKind::kOverrideRedirect;
    if (routes_.overlay == OverlayRoute::kLayerShell && gtk_on_wayland && gtk_layer_is_supported()) {
      unfocused = UnfocusedWindowKind::kLayerSurface;
    }
    // GTK told to use X11 (GDK_BACKEND) makes the overlay an X window whatever the compositor offers.
    if (unfocused != UnfocusedWindowKind::kLayerSurface && routes_.overlay == OverlayRoute::kLayerShell) {
      routes_.overlay = gtk_on_wayland ? OverlayRoute::kNone : OverlayRoute::kXWaylandPopup;
    }
    if (routes_.overlay == OverlayRoute::kNone) unfocused = UnfocusedWindowKind::kNone;
    if (routes_.clipboard == ClipboardRoute::kDataControl) clipboard_ = DataControlClipboard::connect();
    if (!clipboard_) clipboard_ = std::make_unique<GtkTextClipboard>();
    log_ = config.log;
    if (config.log) {
      for (const std::string& line : route_lines(routes_)) config.log(line);
      if (routes_.chord == ChordRoute::kVirtualKeyboard && !injector_) {
        config.log("wayland: virtuální klávesnici kompozitor odmítl — text zůstane ve schránce, vlož ho Ctrl+V");
      }
      if (routes_.chord == ChordRoute::kKwinFakeInput && !injector_) {
        config.log("wayland: falešný vstup KWin odmítl — dá ho jen programu spuštěnému z nainstalovaného spouštěče "
                   "Dunry (app.dunra.Dunra.desktop); text zůstane ve schránce, vlož ho Ctrl+V");
      }
      if (routes_.frontmost == FrontmostRoute::kKwinScript && !frontmost_) {
        config.log("wayland: skript KWinu pro aplikaci v popředí se nenačetl — styl psaní bude „ostatní“");
      }
    }
    // The X keyboard hears the shell's own X windows already.
    std::function<void(unsigned, bool)> own_keys;
    if (!with_x_keys_) {
      own_keys = [this, names = std::make_shared<std::optional<XkbKeys>>(XkbKeys::make())](unsigned keycode,
                                                                                         bool down) {
        const char* position = *names ? xkb_keymap_key_get_name((*names)->keymap(), keycode) : nullptr;
        auto code = position ? listener_code_for_position(position) : std::nullopt;
        if (code) hotkeys_.heard_in_own_window(*code, down);
      };
    }
    FrontOutputCorner front_output;
    if (toplevels_) {
      front_output = [toplevels = toplevels_]() -> std::optional<std::pair<int, int>> {
        auto corner = toplevels->front_output_corner();
        if (!corner) return std::nullopt;
        return std::pair{corner->x, corner->y};
      };
    }
    return std::unique_ptr<Shell>(new GtkShell(std::move(config), unfocused, std::move(own_keys), std::move(front_output)));
  }

 private:
  WaylandRoutes routes_;
  WaylandHotkeySource hotkeys_;
  std::unique_ptr<KdeGlobalShortcuts> kde_hotkeys_;
  std::unique_ptr<X11KeyboardSource> x_keys_;
  std::unique_ptr<CombinedKeyboardSource> with_x_keys_;
  std::unique_ptr<X11Frontmost> x_front_;
  std::unique_ptr<X11KeyInjector> x_chords_;
  std::unique_ptr<XWaylandChords> xwayland_chords_;
  std::function<void(std::string_view)> log_;  // the shell's, once it is built
  std::unique_ptr<KeyInjector> injector_;
  std::unique_ptr<FrontmostSource> frontmost_;
  ForeignToplevelFrontmost* toplevels_ = nullptr;  // frontmost_, when it is the toplevel list
  NoChordInjector no_chords_;
  NoFrontmost no_frontmost_;
};

std::optional<std::string> environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::unique_ptr<Platform> make_platform(std::filesystem::path data_dir) {
  keep_secrets_out_of_core_dumps();
  set_allocator_limits();  // before any thread runs
  // WebKit's monitor of the system's memory reads /proc/meminfo every few seconds for the life of
  // the program; four small pages of our own gain nothing from it. Set before any thread runs.
  set_for_web_processes("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
  // The pages' scripts are small event handlers: JavaScriptCore's JIT would keep compiler threads
  // and code memory (7 MiB over the two web processes after start-up, 14 MiB after a hundred
  // dictations) for nothing its interpreter does not do fast enough.
  set_for_web_processes("JSC_useJIT", "false");
  if (is_wayland_session(environment)) {
    if (auto session = probe_wayland_session()) return std::make_unique<WaylandPlatform>(std::move(data_dir), *session);
  }
  return std::make_unique<X11Platform>(std::move(data_dir));
}

std::optional<int> run_instance_command(const std::filesystem::path& data_dir, const std::vector<std::string>& args) {
  HotkeyCommandLine line = read_hotkey_command_line(args);
  switch (line.kind) {
    case HotkeyCommandLine::Kind::kNone: return std::nullopt;
    case HotkeyCommandLine::Kind::kMisuse:
      std::fprintf(stderr, "%s\n", std::string(kHotkeyUsage).c_str());
      return 2;
    case HotkeyCommandLine::Kind::kAction: break;
  }
  if (auto sent = LinuxDesktop(data_dir).send_hotkey_command(line.action); !sent) {
    std::fprintf(stderr, "Dunra: %s\n", sent.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace dunra
