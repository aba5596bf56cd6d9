#pragma once
// The application handle: what every command, task and worker thread reaches the program by.
// It is made once at start-up and lives as long as the process; services are never swapped.
#include <functional>
#include <memory>

#include "core/dunra_state.h"

namespace dunra {

class Shell;
class Runtime;
class Clock;
class Clipboard;
class KeyInjector;
class FrontmostSource;
class AudioHost;
class Desktop;
class CaptureCalls;
struct App;

/// What a saved list sets off above the core: its push to the service. Either may be empty.
struct ListSync {
  std::function<void(App&)> dictionary;
  std::function<void(App&)> snippets;
};

struct App {
  Shell* shell = nullptr;
  Runtime* runtime = nullptr;
  Clock* clock = nullptr;
  Clipboard* clipboard = nullptr;
  KeyInjector* injector = nullptr;
  FrontmostSource* frontmost = nullptr;
  AudioHost* audio = nullptr;
  Desktop* desktop = nullptr;
  CaptureCalls* capture = nullptr;
  ListSync sync;
  std::shared_ptr<DunraState> state;
};

}  // namespace dunra
