// Any message a page can send, read as the page bridge reads it: its `command` and `args` go to
// the dispatcher over the program's command table, against the fakes of every outside service,
// in a home of its own. The commands that reach the sound card or the keyboard are left out
// (the fakes have no such devices); every outside address is sent to a closed port. Whatever
// the message: exactly one answer to a known command and none to an unknown one, no exception
// out of dispatch_command, nothing written below the home but in the data folder, and the three
// list files still read.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/stores.h"
#include "fakes/closed_port.h"
#include "fakes/test_app.h"
#include "fuzz/fuzz_check.h"
#include "support/json_reader.h"
#include "support/read_file.h"

using namespace dunra;
namespace fs = std::filesystem;

namespace {

const std::set<std::string> kDeviceCommands = {"test_record",          "mic_check",
                                               "list_input_devices",   "begin_hotkey_capture",
                                               "cancel_hotkey_capture", "active_window_info"};

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable all, harnessed;
    register_core_commands(all);
    register_capture_commands(all);
    register_pipeline_commands(all);
    register_account_commands(all);
    for (const auto& name : all.names()) {
      if (kDeviceCommands.contains(name)) continue;
      const CommandSpec* spec = all.find(name);
      harnessed.add(name, spec->runs, spec->handler);
    }
    return harnessed;
  }();
  return table;
}

void check_written_only_in(const fs::path& home, const fs::path& data) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    auto [end, ignored] = std::mismatch(data.begin(), data.end(), it->path().begin(), it->path().end());
    fuzz::check(end == data.end(), "nothing is written below the home but in the data folder");
  }
}

template <class Read>
void check_list_reads(const fs::path& file, Read read) {
  auto bytes = read_file(file);
  if (!bytes) return;  // never written
  fuzz::check(read(*bytes).has_value(), "a list file the commands wrote reads back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closed_port());
  for (const char* name : {"all_proxy", "ALL_PROXY", "http_proxy", "https_proxy", "HTTPS_PROXY"}) {
    ::setenv(name, proxy.c_str(), 1);
  }
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = read_json_value(fuzz::text_of(data, size));
  if (!message || !message->is_object()) return 0;
  const nlohmann::json& call = *message;
  std::string command = call.value("command", nlohmann::json()).is_string() ? call["command"].get<std::string>() : "";
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();

  TestApp test;
  std::atomic<int> answers{0};
  bool known = dispatch_command(test.app, command_table(), command, std::move(args), [&](CommandReply) { ++answers; });
  test.runtime.drain();
  fuzz::check(answers == (known ? 1 : 0), "a known command answers once, an unknown one not at all");

  check_written_only_in(test.home.path(), test.data_dir());
  check_list_reads(test.state().dictionary_path, dictionary_from_text);
  check_list_reads(test.state().snippets_path, snippets_from_text);
  check_list_reads(test.state().history_path, history_from_text);
  return 0;
}
