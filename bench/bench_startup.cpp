// Start-up of the real program: the time from starting the process to the end of the set-up step,
// and the proportional memory of the program with its web processes (the overlay has one of its
// own) once its four hidden windows have loaded. Starts a private Xvfb when there is no display, and a private session bus.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "desktop/program_under_test.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

std::unique_ptr<Child> private_display() {
  if (std::getenv("DISPLAY")) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  auto xvfb = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                                      std::map<std::string, std::string>{}, fds[1]);
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return xvfb;
}

bool log_says_setup_done(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find("[timing] setup_app") != std::string::npos;
}

void BM_StartupToSetupEnd(benchmark::State& state) {
  static std::unique_ptr<Child> xvfb = private_display();
  display_ready(10s);
  double pss_mib = 0;
  int web_processes = 0;
  for (auto _ : state) {
    TempDir home, runtime;
    chmod(runtime.path().c_str(), 0700);
    PrivateBus bus;
    std::filesystem::path log = home.path() / "Library" / "Application Support" / "Dunra" / "dunra-log.txt";
    auto start = std::chrono::steady_clock::now();
    Child dunra({DUNRA_BINARY}, program_env(home.path(), runtime.path(), bus));
    if (!spin_until([&] { return log_says_setup_done(log); }, 60s)) {
      state.SkipWithError("the set-up step did not end");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    spin_until([] { return false; }, 3s);  // the four pages load meanwhile
    pss_mib = pss_kib_with_children(dunra.pid()) / 1024.0;
    web_processes = descendants_named(dunra.pid(), "WebKitWebProces");  // comm keeps 15 characters
  }
  state.counters["pss_MiB"] = pss_mib;
  state.counters["web_processes"] = web_processes;
}
BENCHMARK(BM_StartupToSetupEnd)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dunra::desktop_test

BENCHMARK_MAIN();
