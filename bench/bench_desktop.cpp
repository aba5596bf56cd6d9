// The real program on the test desktop (run inside scripts/test-desktop): the time from starting
// the process to the armed hotkey and to the end of the set-up step; the time from the main
// window's first show to its page's first frame; its idle cost (CPU time and thread wake-ups, the
// program's own and its web processes'), and the proportional memory of the program and its web
// processes after start-up, after 100 and after 1,000 dictations through a loopback service, and
// once the main window was opened and closed, against the floor of the same run (the build with
// its views made and no page loaded); and the main window's Home with a full history: one redraw
// of its 200 rows in the real engine, and the idle cost while it is shown; and the main loop's
// longest stall for each list command on lists of 10,000, 100,000 and 300,000 entries, and while a
// sign-in merges the service's lists of 110,000 entries into local ones of 300,000.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>  // before X11's macros, which the page probe's helpers (on gtest) meet
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

#include "core/settings_file.h"
#include "core/stores.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "desktop/program_in_home.h"
#include "desktop/program_under_test.h"
#include "desktop/stored_token.h"
#include "desktop/tray_under_test.h"
#include "fakes/fake_http_server.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

using Steady = std::chrono::steady_clock;

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Polls the log every millisecond: its own time stamps are whole seconds.
std::optional<Steady::duration> until_logged(const std::filesystem::path& log, std::string_view line,
                                             Steady::time_point since, std::chrono::milliseconds timeout) {
  while (Steady::now() - since < timeout) {
    if (read_text(log).find(line) != std::string::npos) return Steady::now() - since;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      out.push_back(child);
      for (pid_t below : children_of(child)) out.push_back(below);
    }
  }
  return out;
}

// What one process has used so far: CPU time in clock ticks, and each thread's context switches
// (a sleeping thread that wakes counts one) by thread id, with the threads' names.
struct Usage {
  long ticks = 0;
  std::map<pid_t, long> switches;
  std::map<pid_t, std::string> names;
};

Usage usage_of(pid_t pid) {
  Usage usage;
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  if (auto close = text.rfind(')'); close != std::string::npos) {
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) usage.ticks += std::stol(field);  // utime, stime
    }
  }
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), ec)) {
    pid_t tid = std::stoi(task.path().filename().string());
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:")) usage.names[tid] = line.substr(line.find_first_not_of(" \t", 5));
      if (line.find("ctxt_switches:") != std::string::npos) usage.switches[tid] += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return usage;
}

struct IdleFigures {
  double cpu_percent = 0;
  double wakeups_per_min = 0;
  std::map<std::string, long> waking_threads;  // name -> wake-ups over the window
};

// The change of `before` to `after` over `seconds`.
IdleFigures idle_between(const std::vector<Usage>& before, const std::vector<Usage>& after, double seconds) {
  IdleFigures figures;
  long ticks = 0, wakeups = 0;
  for (std::size_t p = 0; p < before.size() && p < after.size(); ++p) {
    ticks += after[p].ticks - before[p].ticks;
    for (const auto& [tid, count] : after[p].switches) {
      auto was = before[p].switches.find(tid);
      long woke = count - (was == before[p].switches.end() ? 0 : was->second);
      wakeups += woke;
      if (woke > 0) figures.waking_threads[after[p].names.at(tid)] += woke;
    }
  }
  figures.cpu_percent = 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
  figures.wakeups_per_min = static_cast<double>(wakeups) * 60.0 / seconds;
  return figures;
}

std::string named_counts(const std::map<std::string, long>& counts) {
  std::string out;
  for (const auto& [name, n] : counts) out += fmt::format("{}{}={}", out.empty() ? "" : " ", name, n);
  return out.empty() ? "none" : out;
}

Config dictating_config(const std::string& backend) {
  Config config = default_config();
  config.backend_url = backend;
  config.cleanup = false;
  return config;
}

void BM_StartupToHotkeyArmed(benchmark::State& state) {
  display_ready(10s);
  double hotkey_ms = 0, setup_ms = 0;
  bool first = true;
  for (auto _ : state) {
    // The previous start's web processes end after it: a start beside their exit runs slower.
    if (!std::exchange(first, false)) std::this_thread::sleep_for(2s);
    TempDir home, runtime;
    chmod(runtime.path().c_str(), 0700);
    Config config = default_config();
    config.onboarded = true;
    config.hotkey = "F8";
    std::filesystem::create_directories(home_data_dir(home.path()));
    std::ofstream(home_data_dir(home.path()) / "config.json") << config_to_value(config).dump(2);
    const auto log = home_data_dir(home.path()) / "dunra-log.txt";
    const auto start = Steady::now();
    Child program({DUNRA_BINARY}, program_env(home.path(), runtime.path()));
    auto armed = until_logged(log, "hotkey aktivní", start, 30s);
    auto set_up = until_logged(log, "setup_app hotovo", start, 30s);
    if (!armed || !set_up) {
      state.SkipWithError("the program did not arm its hotkey or end its set-up");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*armed).count());
    hotkey_ms += std::chrono::duration<double, std::milli>(*armed).count();
    setup_ms += std::chrono::duration<double, std::milli>(*set_up).count();
  }
  state.counters["hotkey_armed_ms"] = hotkey_ms / static_cast<double>(state.iterations());
  state.counters["setup_done_ms"] = setup_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupToHotkeyArmed)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The main window's page loads at its first show: the time from that show (as the tray's click
// makes it) to the page's first frame, the dark background shown meanwhile.
void BM_MainWindowFirstShow(benchmark::State& state) {
  display_ready(10s);
  double total_ms = 0;
  for (auto _ : state) {
    DictatingProgram dunra(dictating_config("http://127.0.0.1:9"), DUNRA_PROBE_BINARY);
    if (!dunra.token_stored() || !dunra.start()) return state.SkipWithError("the program did not start");
    PageProbe probe(dunra.probe_socket());
    std::this_thread::sleep_for(2s);  // the start-up's own work has ended
    const auto shown = Steady::now();
    if (!probe.show("menu") ||
        !spin_until([&] { return probe.eval("menu", "return location.protocol === 'dunra:' && "
                                                    "document.readyState === 'complete'") == true; }, 20s)) {
      return state.SkipWithError("the main window's page did not load");
    }
    probe.eval("menu", "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 0");
    const auto painted = Steady::now() - shown;
    nlohmann::json phases = probe.eval("menu", "const t = performance.timing; return [t.responseEnd - t.navigationStart, "
                                               "t.domContentLoadedEventEnd - t.navigationStart, t.loadEventEnd - t.navigationStart, "
                                               "performance.getEntriesByType('paint').map((p) => p.name + ' ' + Math.round(p.startTime)), "
                                               "performance.getEntriesByType('resource').map((r) => r.name.split('/').pop() + ' ' + Math.round(r.startTime) + '-' + Math.round(r.responseEnd))]");
    state.SetLabel("page from its navigation: received, script run, loaded (ms) " + phases.dump());
    state.SetIterationTime(std::chrono::duration<double>(painted).count());
    total_ms += std::chrono::duration<double, std::milli>(painted).count();
  }
  state.counters["first_show_to_first_frame_ms"] = total_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MainWindowFirstShow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

constexpr double kIdleSeconds = 30;
// The memory after 100 dictations and after 1,000: growth between the two is what a day of
// dictating leaves behind.
constexpr int kFirstCount = 100;
constexpr int kDictations = 1000;

// The program `pid` and its web processes.
std::vector<pid_t> with_children(pid_t pid) {
  std::vector<pid_t> all{pid};
  for (pid_t child : children_of(pid)) all.push_back(child);
  return all;
}

// The process's anonymous memory (its heaps and stacks, the libraries' relocated pages): unlike
// its PSS and its private pages, it does not change when other programs that map the same
// libraries start or end meanwhile.
double anonymous_mib(pid_t pid) {
  long total = 0;
  std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
  for (std::string key; rollup >> key;) {
    long value;
    if (key == "Anonymous:" && rollup >> value) total += value;
    rollup.ignore(1 << 16, '\n');
  }
  return static_cast<double>(total) / 1024.0;
}

// Each process's PSS (and anonymous memory) in MiB, named as /proc shows it.
std::string pss_by_process(pid_t pid) {
  std::string out;
  for (pid_t p : with_children(pid)) {
    std::string name;
    std::getline(std::ifstream(fmt::format("/proc/{}/comm", p)), name);
    out += fmt::format(" {}={:.1f} ({:.1f})", name, static_cast<double>(pss_kib(p)) / 1024.0, anonymous_mib(p));
  }
  return out;
}

double pss_mib_with_children(pid_t pid) { return static_cast<double>(pss_kib_with_children(pid)) / 1024.0; }

// The pages load, and WebKit's collections after the load (tens of seconds) end, meanwhile.
constexpr auto kSettleTime = 30s;

// The floor of the same run: the same build with every view made and no page loaded, started in
// a home of its own as the program is, measured once it has settled, and ended before the
// program starts (a process beside it would share the libraries' pages and lower both figures).
std::optional<std::pair<double, std::string>> blank_pages_floor(const Config& config) {
  DictatingProgram blank(config, DUNRA_BLANK_PAGES_BINARY);
  if (!blank.start()) return std::nullopt;
  std::this_thread::sleep_for(kSettleTime);
  return std::pair{pss_mib_with_children(blank.pid()), pss_by_process(blank.pid())};
}

// The idle cost of the program `pid` (own) and of its web processes over kIdleSeconds.
struct ProgramIdle {
  IdleFigures own, web;
};
ProgramIdle idle_of(pid_t pid) {
  auto snapshot = [](const std::vector<pid_t>& pids) {
    std::vector<Usage> out;
    for (pid_t p : pids) out.push_back(usage_of(p));
    return out;
  };
  const auto pids = with_children(pid);
  const std::vector<pid_t> own{pid}, web(pids.begin() + 1, pids.end());
  auto own_before = snapshot(own), web_before = snapshot(web);
  std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
  return {idle_between(own_before, snapshot(own), kIdleSeconds), idle_between(web_before, snapshot(web), kIdleSeconds)};
}

// The idle figures under the counters' names with `prefix`, and the threads that woke.
std::string report_idle(benchmark::State& state, const std::string& prefix, const ProgramIdle& idle) {
  state.counters[prefix + "idle_cpu_pct"] = idle.own.cpu_percent;
  state.counters[prefix + "idle_wakeups_per_min"] = idle.own.wakeups_per_min;
  state.counters[prefix + "web_idle_cpu_pct"] = idle.web.cpu_percent;
  state.counters[prefix + "web_idle_wakeups_per_min"] = idle.web.wakeups_per_min;
  return fmt::format("{} | web: {}", named_counts(idle.own.waking_threads), named_counts(idle.web.waking_threads));
}

void BM_IdleAndMemory(benchmark::State& state) {
  display_ready(10s);
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  if (!sink) return state.SkipWithError("runs inside scripts/test-desktop");
  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"ahoj jak se máš"})"));
  const Config config = dictating_config(service.base_url());
  auto floor = blank_pages_floor(config);
  if (!floor) return state.SkipWithError("the build without pages did not start");
  // The tray's host, so that the main window can be opened as a user opens it.
  std::unique_ptr<GDBusConnection, void (*)(gpointer)> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr),
                                                          g_object_unref);
  if (!bus) return state.SkipWithError("no session bus");
  TestWatcher watcher(bus.get());
  if (!spin_until([&] { return watcher.owned; }, 5s)) return state.SkipWithError("no tray host");
  DictatingProgram dunra(config);
  TempDir scratch;
  const auto speech = scratch.path() / "speech.wav";
  if (!make_speech(speech, "ahoj jak se máš") || !dunra.token_stored()) return state.SkipWithError("no speech or keyring");
  const auto log = dunra.data_dir() / "dunra-log.txt";
  // The log is rotated once past a megabyte, which 1,000 dictations may reach.
  auto pasted = [&] {
    return count_of(read_text(dunra.data_dir() / "dunra-log.1.txt") + read_text(log), "[timing] words=");
  };

  for (auto _ : state) {
    if (!dunra.start()) return state.SkipWithError("the program did not start");
    std::this_thread::sleep_for(kSettleTime);
    pid_t pid = dunra.pid();
    const std::string woke_before = report_idle(state, "", idle_of(pid));
    state.counters["child_processes"] = static_cast<double>(children_of(pid).size());
    state.counters["pss_floor_MiB"] = floor->first;
    state.counters["pss_start_MiB"] = pss_mib_with_children(pid);
    std::string memory =
        "PSS (anonymous) MiB of the floor:" + floor->second + " | after start-up:" + pss_by_process(pid);

    double after_first = 0, own_anonymous_after_first = 0;
    for (int i = 1; i <= kDictations; ++i) {
      if (!dictate_with_f8(sink, speech) ||
          !spin_until([&] { return pasted() >= static_cast<std::size_t>(i); }, 20s)) {
        return state.SkipWithError(fmt::format("dictation {} was not pasted", i).c_str());
      }
      // One-time growth (the first tone loads the sound output) against growth per dictation.
      if (i == 10) state.counters["pss_after_10_MiB"] = pss_mib_with_children(pid);
      if (i == kFirstCount || i == kDictations) {
        double now = pss_mib_with_children(pid);
        state.counters[fmt::format("pss_after_{}_MiB", i)] = now;
        memory += fmt::format(" | after {}:{}", i, pss_by_process(pid));
        if (i == kFirstCount) {
          after_first = now;
          own_anonymous_after_first = anonymous_mib(pid);
        }
      }
    }
    const double after_all = state.counters[fmt::format("pss_after_{}_MiB", kDictations)];
    state.counters["growth_MiB"] = after_all - after_first;
    state.counters["own_anonymous_growth_MiB"] = anonymous_mib(pid) - own_anonymous_after_first;
    state.counters["over_floor_MiB"] = after_all - floor->first;
    // The overlay hides itself after the last paste; its tones' sound output must rest again.
    std::this_thread::sleep_for(kSettleTime);
    const std::string woke_after = report_idle(state, "after_", idle_of(pid));
    // The main window's X window while it is shown, else 0.
    auto main_window = [&] {
      for (const XWindow& w : windows_of(pid)) {
        if (w.title == "Dunra" && w.mapped && w.width > 400) return w.id;  // the overlay's is 360 wide
      }
      return 0ul;
    };
    // A click on the tray's icon opens the main window: its page loads then and stays loaded.
    if (!spin_until([&] { return !watcher.item_name.empty(); }, 10s)) return state.SkipWithError("no tray item");
    GVariant* clicked = g_dbus_connection_call_sync(bus.get(), watcher.item_name.c_str(), "/StatusNotifierItem",
                                                    "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0),
                                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!clicked) return state.SkipWithError("the tray's icon did not answer its click");
    g_variant_unref(clicked);
    if (!spin_until([&] { return main_window() != 0; }, 10s)) return state.SkipWithError("the main window did not show");
    std::this_thread::sleep_for(kSettleTime);
    state.counters["pss_main_window_shown_MiB"] = pss_mib_with_children(pid);
    memory += " | the main window shown:" + pss_by_process(pid);
    // And closed again (it hides): what stays of it while the program waits in the tray.
    if (!close_window(main_window()) || !spin_until([&] { return main_window() == 0; }, 10s)) {
      return state.SkipWithError("the main window did not close");
    }
    std::this_thread::sleep_for(kSettleTime);
    state.counters["pss_main_window_closed_MiB"] = pss_mib_with_children(pid);
    memory += " | closed again:" + pss_by_process(pid);
    state.SetLabel(fmt::format("woke while idle: {} | after the dictations: {} | {}", woke_before, woke_after, memory));
  }
}
BENCHMARK(BM_IdleAndMemory)->Iterations(1)->Unit(benchmark::kSecond);

// The processes of the program `pid` and their CPU use so far: the program and its web processes.
std::vector<Usage> usage_with_children(pid_t pid) {
  std::vector<Usage> out{usage_of(pid)};
  for (pid_t child : children_of(pid)) out.push_back(usage_of(child));
  return out;
}

// Redraws of the whole list with every row changed (the memory of the last drawing and of its
// rows cleared each time). The page draws a long list a part a frame; here its frames are taken
// one after another, each timed with its layout, so each figure is the page's own work in one
// frame (the paint apart): the first frame from the reply of get_history on, the longest frame,
// and the whole redraw. Beside them the bridge's get_history alone (its text parsed), which each
// redraw waits for first.
constexpr const char* kRedrawTimes = R"(
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
  const realFrame = window.requestAnimationFrame;
  const redraw = async () => {
    const frames = [];
    const queued = [];
    let start = performance.now();
    const endFrame = () => { document.body.offsetHeight; frames.push(performance.now() - start); };
    window.requestAnimationFrame = (callback) => { endFrame(); queued.push(callback); return 0; };
    drawnHistory = null;
    for (const node of document.querySelector(".hist-list").children) drawnAs.delete(node);
    const parse = JSON.parse;
    JSON.parse = (text) => {
      JSON.parse = parse;
      start = performance.now();
      return parse(text);
    };
    let finished = false;
    loadHistory(el("hist-search").value).then(endFrame).finally(() => { finished = true; });
    while (!finished) {
      if (queued.length) {
        start = performance.now();
        queued.shift()(start);
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return frames;
  };
  const runs = [];
  try {
    for (let i = 0; i < 21; i++) runs.push(await redraw());
  } finally {
    window.requestAnimationFrame = realFrame;
  }
  // The same redraw in real frames: the longest time between two frames while it runs, the
  // paint and WebKit's own work included, beside the same for a frame that scrolls the history.
  const frameGaps = async (work) => {
    const stamps = [];
    let running = true;
    const tick = () => { stamps.push(performance.now()); if (running) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    await new Promise((resolve) => setTimeout(resolve, 50));
    const from = performance.now();
    await work();
    const to = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 50));
    running = false;
    const gaps = stamps.slice(1).map((s, i) => [stamps[i], s - stamps[i]]);
    return Math.max(...gaps.filter(([at, gap]) => at + gap > from && at < to).map(([, gap]) => gap));
  };
  const realFrames = [];
  for (let i = 0; i < 5; i++) {
    realFrames.push(await frameGaps(() => {
      drawnHistory = null;
      for (const node of document.querySelector(".hist-list").children) drawnAs.delete(node);
      return loadHistory(el("hist-search").value);
    }));
  }
  const main = document.querySelector("main");
  const scrollFrames = [];
  for (let i = 0; i < 5; i++) {
    scrollFrames.push(await frameGaps(async () => {
      main.scrollTop += 400;
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }));
  }
  main.scrollTop = 0;
  const bridge = [];
  for (let i = 0; i < 21; i++) {
    const start = performance.now();
    JSON.parse(await invoke("get_history"));
    bridge.push(performance.now() - start);
  }
  return {
    first: median(runs.map((f) => f[0])), longest: median(runs.map((f) => Math.max(...f))),
    whole: median(runs.map((f) => f.reduce((a, b) => a + b))), frames: runs[0].length,
    bridge: median(bridge), rows: document.querySelectorAll(".hist-item").length,
    realFrame: median(realFrames), scrollFrame: median(scrollFrames),
  };
)";

void BM_HomeWithFullHistory(benchmark::State& state) {
  display_ready(10s);
  Config config = default_config();
  config.onboarded = true;  // signed out: the program shows the main window soon after its start
  config.hotkey = "F8";
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  std::vector<HistEntry> history;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  for (int i = 0; i < 200; ++i) {
    history.push_back({fmt::format("h{}", i), fmt::format("Diktát číslo {}: posílám to Janovi, ozvu se zítra ráno.", i),
                       now.count() - i * 1800});
  }
  if (!write_history_file(dunra.data_dir() / "history.json", history)) return state.SkipWithError("no history file");

  for (auto _ : state) {
    if (!dunra.start_and_wait_until_ready()) return state.SkipWithError("the program did not start");
    PageProbe probe(dunra.probe_socket());
    if (!probe.wait_for("menu", "typeof el === 'function' && !document.hidden && "
                                "document.querySelectorAll('.hist-item').length === 200", 30s)) {
      return state.SkipWithError("the main window did not show the history");
    }
    nlohmann::json times = probe.eval("menu", kRedrawTimes);
    if (!times.contains("longest") || times["rows"] != 200) return state.SkipWithError(times.dump().c_str());
    state.counters["redraw_first_frame_ms"] = times["first"].get<double>();
    state.counters["redraw_longest_frame_ms"] = times["longest"].get<double>();
    state.counters["redraw_200_rows_ms"] = times["whole"].get<double>();
    state.counters["redraw_frames"] = times["frames"].get<double>();
    state.counters["redraw_real_longest_frame_ms"] = times["realFrame"].get<double>();
    state.counters["scroll_real_frame_ms"] = times["scrollFrame"].get<double>();
    state.counters["get_history_ms"] = times["bridge"].get<double>();
    // The home timer goes on (every 2.5 s) over an unchanged history while the window stays shown.
    std::this_thread::sleep_for(10s);
    auto before = usage_with_children(dunra.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    IdleFigures idle = idle_between(before, usage_with_children(dunra.pid()), kIdleSeconds);
    state.counters["home_shown_cpu_pct"] = idle.cpu_percent;
    if (probe.eval("menu", "return document.hidden") != false) state.SkipWithError("the main window was hidden");
    state.SetLabel(fmt::format("woke: {}", named_counts(idle.waking_threads)));
  }
}
BENCHMARK(BM_HomeWithFullHistory)->Iterations(1)->Unit(benchmark::kSecond);

// The main loop's longest stall, seen from outside (the tray menu asked over D-Bus every 20 ms),
// while the main window runs each list command once on lists of `entries` entries; first the same
// span with no command, in which the Home's own refresh (the history every 2.5 s) may fall.
constexpr const char* kListCalls[][2] = {
    {"no_command", "0"},
    {"get_dictionary", "window.__list = await invoke('get_dictionary')"},
    {"save_dictionary", "await invoke('save_dictionary', { entries: window.__list })"},
    {"get_snippets", "window.__list = await invoke('get_snippets')"},
    {"save_snippets", "await invoke('save_snippets', { entries: window.__list })"},
    {"get_history", "await invoke('get_history')"},
    {"update_history", "await invoke('update_history', { id: 'h1', text: 'změněno' })"},
    {"delete_history", "await invoke('delete_history', { id: 'h2' })"},
};

// `entries` numbered entries in the dictionary and the snippets, and in the history when asked.
bool write_numbered_lists(const std::filesystem::path& data_dir, int entries, bool with_history) {
  std::vector<DictEntry> dictionary;
  std::vector<Snippet> snippets;
  std::vector<HistEntry> history;
  for (int i = 0; i < entries; ++i) {
    dictionary.push_back({fmt::format("slovo{}", i), fmt::format("Slovo číslo {}", i)});
    snippets.push_back({fmt::format("zkratka{}", i), fmt::format("Text zkratky číslo {}", i)});
    if (with_history) {
      history.push_back({fmt::format("h{}", i), fmt::format("Diktát číslo {}: posílám to Janovi.", i), 1700000000 + i});
    }
  }
  return write_dictionary_file(data_dir / "dictionary.json", dictionary) &&
         write_snippets_file(data_dir / "snippets.json", snippets) &&
         (!with_history || write_history_file(data_dir / "history.json", history));
}

// The session bus with a tray host on it, so that the main window can be opened as a user opens it.
struct TrayHost {
  TrayHost() {
    if (!bus) return;
    watcher.emplace(bus.get());
    spin_until([&] { return watcher->owned; }, 5s);
  }
  std::unique_ptr<GDBusConnection, void (*)(gpointer)> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr),
                                                           g_object_unref};
  std::optional<TestWatcher> watcher;  // while there is a bus
};

// Starts the program and waits for its tray item and its main window, shown, with the page's own
// first load of the lists ended; why not, when not.
std::optional<std::string> start_with_main_window(ProgramInHome& dunra, const TestWatcher& watcher) {
  if (!dunra.start_and_wait_until_ready()) return "the program did not start";
  if (!spin_until([&] { return !watcher.item_name.empty(); }, 30s)) return "no tray item";
  PageProbe probe(dunra.probe_socket());
  if (!probe.show("menu") || !probe.wait_until_loaded("menu", 30s)) return "no main window";
  std::this_thread::sleep_for(3s);
  return std::nullopt;
}

void BM_ListCommandStall(benchmark::State& state) {
  display_ready(10s);
  const int entries = static_cast<int>(state.range(0));
  Config config = default_config();
  config.onboarded = true;
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  if (!write_numbered_lists(dunra.data_dir(), entries, true)) return state.SkipWithError("the lists were not written");
  TrayHost tray;
  if (!tray.watcher) return state.SkipWithError("no session bus");
  for (auto _ : state) {
    if (auto error = start_with_main_window(dunra, *tray.watcher)) return state.SkipWithError(error->c_str());
    PageProbe probe(dunra.probe_socket());
    MainLoopMeter meter(tray.watcher->item_name);
    for (const auto& [name, call] : kListCalls) {
      std::this_thread::sleep_for(300ms);
      meter.take_longest_ms();
      probe.eval("menu", std::string(call) + "; return 0");
      std::this_thread::sleep_for(300ms);  // the answer's own way back to the page
      state.counters[std::string(name) + "_stall_ms"] = static_cast<double>(meter.take_longest_ms());
    }
  }
}
BENCHMARK(BM_ListCommandStall)->Arg(10000)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kSecond);

// The main loop's longest stall, seen from outside, while a sign-in merges the service's lists of
// `entries` new entries each into a local dictionary and snippets of 300,000 entries: from the
// poll that verifies the sign-in to the end of the push of both lists; beside it the time of that
// whole sync.
void BM_SignInMergeStall(benchmark::State& state) {
  display_ready(10s);
  const int entries = static_cast<int>(state.range(0));
  FakeHttpServer service;
  nlohmann::json pairs = nlohmann::json::array(), items = nlohmann::json::array();
  for (int i = 0; i < entries; ++i) {
    pairs.push_back({{"from", fmt::format("sluzba{}", i)}, {"to", fmt::format("Slovo služby {}", i)}});
    items.push_back({{"trigger", fmt::format("sz{}", i)}, {"expansion", fmt::format("Zkratka služby {}", i)}});
  }
  service.on("/auth/poll/bench", FakeHttpReply::json(200, nlohmann::json{{"status", "verified"}, {"email", "jana@example.cz"},
                                                                           {"token", kToken}}.dump()));
  service.on("GET", "/api/dunra/dictionary", FakeHttpReply::json(200, nlohmann::json{{"pairs", pairs}}.dump()));
  service.on("GET", "/api/dunra/snippets", FakeHttpReply::json(200, nlohmann::json{{"items", items}}.dump()));
  for (const char* path : {"/api/dunra/stats/seed", "/api/dunra/dictionary", "/api/dunra/snippets"}) {
    service.on("POST", path, FakeHttpReply::json(200, "{}"));
  }
  Config config = default_config();
  config.onboarded = true;
  config.backend_url = service.base_url();
  StoredToken token;  // the keyring item the sign-in writes is removed with it
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  if (!write_numbered_lists(dunra.data_dir(), 300000, false)) return state.SkipWithError("the lists were not written");
  TrayHost tray;
  if (!tray.watcher) return state.SkipWithError("no session bus");
  for (auto _ : state) {
    if (auto error = start_with_main_window(dunra, *tray.watcher)) return state.SkipWithError(error->c_str());
    PageProbe probe(dunra.probe_socket());
    MainLoopMeter meter(tray.watcher->item_name);
    std::this_thread::sleep_for(300ms);
    meter.take_longest_ms();
    auto started = Steady::now();
    probe.eval("menu", "invoke('auth_poll', { sessionId: 'bench' }); return 0");
    bool pushed = spin_until([&] { return !service.requests("POST", "/api/dunra/snippets").empty(); }, 120s);
    state.counters["sync_ms"] = std::chrono::duration<double, std::milli>(Steady::now() - started).count();
    std::this_thread::sleep_for(500ms);  // the events' own way to the pages
    state.counters["merge_stall_ms"] = static_cast<double>(meter.take_longest_ms());
    if (!pushed) state.SkipWithError(("the lists were not pushed: " + dunra.log_text()).c_str());
  }
}
BENCHMARK(BM_SignInMergeStall)->Arg(110000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace dunra::desktop_test

BENCHMARK_MAIN();
