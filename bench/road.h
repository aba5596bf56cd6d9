#pragma once
// The program's road from the hotkey to the paste in one process, for the benchmarks: the
// recorder, the audio worker on a fake sound system delivering 5 s of speech, the dictation task
// with the real upload and cleanup against a loopback service that answers at once, or the real
// live engine. The time ends where the paste puts its text on the clipboard.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <sstream>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/audio_worker.h"
#include "capture/recorder.h"
#include "core/app.h"
#include "core/data_dir.h"
#include "core/once_cell.h"
#include "fakes/fake_audio_host.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_shell.h"
#include "fakes/test_certificates.h"
#include "pipeline/cleanup.h"
#include "pipeline/dictation_task.h"
#include "pipeline/ephemeral_key.h"
#include "pipeline/fake_command_service.h"
#include "pipeline/fake_engines.h"
#include "pipeline/fake_focused_app.h"
#include "pipeline/upload_recognition.h"
#include "platform/linux/allocator_settings.h"
#include "support/clock.h"
#include "support/runtime_pool.h"
#include "test_env.h"

namespace dunra {

using Steady = std::chrono::steady_clock;

// What the road's service answers: the transcript, and the cleanup's text.
inline constexpr const char* kTranscribePath = "/api/dunra/transcribe";
inline constexpr const char* kTranscribeReply = R"({"text":"ahoj jak se dnes máš"})";
inline constexpr const char* kCleanupPath = "/api/dunra/cleanup";
inline constexpr const char* kCleanupReply = R"({"text":"Ahoj, jak se dnes máš?"})";

// The road runs with the program's allocator, set as the program sets it before any thread runs.
inline const bool kProgramAllocator = (set_allocator_limits(), true);

// Notes when the paste puts its text on the clipboard: the start of the paste.
class TimedClipboard : public FakeClipboard {
 public:
  Result<void> write_text(const std::string& value) override {
    written_at = Steady::now();
    return FakeClipboard::write_text(value);
  }
  std::atomic<Steady::time_point> written_at;
};

// One process with the program's road from the hotkey to the paste, in a private home.
class Road {
 public:
  /// The service answers over TLS with `tls`'s certificate when it is given.
  explicit Road(Config config, LiveEngine* live = nullptr, const TestCertificates* tls = nullptr)
      : home_env_(home_.path().string()),
        service_(tls ? std::make_unique<FakeHttpServer>(*tls) : std::make_unique<FakeHttpServer>()) {
    service_->on(kTranscribePath, FakeHttpReply::json(200, kTranscribeReply));
    service_->on(kCleanupPath, FakeHttpReply::json(200, kCleanupReply));
    tools_ = {&upload_, live ? live : &fake_live_, &offline_, &keys_, &cache_, &cleanup_, &command_};
    audio_.devices = {{"mic", std::string("Mikrofon"), CaptureFormat{1, 48000, SampleKind::F32}}};
    audio_.default_id = "mic";
    std::vector<float> speech(5 * 48000);
    for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = 0.2f * std::sin(2 * M_PI * 440 * i / 48000);
    audio_.on_play = {FakeAudioHost::bytes_of(speech)};

    config.backend_url = service_->base_url();
    config.auth_token = "bench";
    config.hotkey_mode = "hold";
    auto [audio_tx, audio_rx] = make_channel<AudioCommand>();
    auto [ready_tx, ready_rx] = make_channel<std::monostate>(1);
    auto state = std::make_shared<DunraState>();
    state->audio_tx = audio_tx;
    state->capture_format = make_shared_guarded(CaptureFormat{1, 48000, SampleKind::F32});
    state->recording = std::make_shared<std::atomic<bool>>(false);
    state->config = make_shared_guarded(config);
    state->dictionary = make_shared_guarded<std::vector<DictEntry>>({{"teh", "the"}});
    state->snippets = make_shared_guarded<std::vector<Snippet>>({{"brb", "be right back"}});
    // A full history (200 entries is the limit): the whole list is staged before each paste.
    std::vector<HistEntry> history;
    for (int i = 0; i < 199; ++i) {
      history.push_back({fmt::format("h{}", i), "Dobrý den, tady je jedna starší diktovaná věta.", i});
    }
    state->history = make_shared_guarded(std::move(history));
    state->history_path = home_.path() / "history.json";
    state->last_text = make_shared_guarded<std::string>();
    app_.shell = &shell_;
    app_.clock = &system_clock();
    app_.runtime = &runtime_;
    app_.clipboard = &clipboard_;
    app_.injector = &desktop_;
    app_.state = state;
    handle_.set(&app_);

    worker_ = std::thread(audio_worker, std::move(ready_tx), std::move(audio_rx), std::string(),
                          state->capture_format, std::ref(audio_), std::ref(system_clock()));
    (void)ready_rx.recv();
    auto [hotkey_tx, hotkey_rx] = make_channel<bool>();
    hotkey_ = std::move(hotkey_tx);
    // Each dictation runs on the runtime's task pool, as the program's do.
    recorder_ = std::thread(recorder_loop, std::move(hotkey_rx), std::cref(handle_), [this](RecordingHandoff h) {
      auto done = std::make_shared<std::promise<void>>();
      {
        std::lock_guard lock(task_mutex_);
        task_ = done->get_future();
      }
      runtime_.spawn([this, done, handoff = std::make_shared<RecordingHandoff>(std::move(h))] {
        stop_and_process(std::move(*handoff), tools_);
        done->set_value();
      });
    });
  }

  ~Road() {
    hotkey_.reset();
    recorder_.join();
    app_.state->audio_tx.reset();
    worker_.join();
    app_.state->history_writes->flush();
  }

  void press() { hotkey_.send(true); }

  /// Lets the key go; the time from then to the paste call, once the dictation has ended.
  Steady::duration release_until_paste() {
    const auto released = Steady::now();
    hotkey_.send(false);
    std::future<void> task;
    while (!task.valid()) {
      std::lock_guard lock(task_mutex_);
      task = std::move(task_);
    }
    task.wait();
    return clipboard_.written_at.load() - released;
  }

  std::size_t pastes() { return desktop_.pastes().size(); }

  /// The milliseconds of each step that the dictations' timing lines name, and their "total".
  std::map<std::string, std::vector<double>> timing_steps() const {
    std::map<std::string, std::vector<double>> steps;
    std::istringstream log(read_text(data_file_path("dunra-log.1.txt")) + read_text(data_file_path("dunra-log.txt")));
    for (std::string line; std::getline(log, line);) {
      const auto from = line.find(" steps="), total = line.find(" total_ms=");
      if (line.find("[timing] words=") == std::string::npos || from == std::string::npos || total == std::string::npos) {
        continue;
      }
      std::istringstream named(line.substr(from + 7, total - from - 7));
      for (std::string step; std::getline(named, step, ',');) {
        steps[step.substr(0, step.find(':'))].push_back(std::stod(step.substr(step.find(':') + 1)));
      }
      steps["total"].push_back(std::stod(line.substr(total + 10)));
    }
    return steps;
  }

  /// The loopback service.
  FakeHttpServer& service() { return *service_; }
  /// Sends the later dictations' calls to `base_url` instead (a front of the loopback service).
  void use_service(const std::string& base_url) {
    std::lock_guard lock(app_.state->config->mutex);
    app_.state->config->value.backend_url = base_url;
  }

 private:
  TempDir home_;
  ScopedHome home_env_;
  FakeShell shell_;
  TimedClipboard clipboard_;
  FakeFocusedApp desktop_{clipboard_};
  FakeAudioHost audio_;
  std::unique_ptr<FakeHttpServer> service_;
  UploadRecognition upload_;
  FakeLive fake_live_;
  FakeOffline offline_;
  FakeServiceKeys keys_;
  EphemeralKeyCache cache_;
  App app_;
  LanguageModelCleanup cleanup_{app_};
  FakeCommandService command_;
  DictationTools tools_;
  OnceCell<App*> handle_;
  Sender<bool> hotkey_;
  std::thread worker_, recorder_;
  std::mutex task_mutex_;
  std::future<void> task_;
  RuntimePool runtime_{4, 4};  // last: ended first, while what its tasks use still stands
};

// The upload road with cleanup over TLS, as the real services answer: the service shows a test
// CA's certificate, which every connection of the process trusts meanwhile.
struct TlsUploadRoad {
  static Config upload_with_cleanup() {
    Config config;
    config.asr = "groq";
    config.cleanup = true;
    return config;
  }
  TempDir certificates_dir;
  TestCertificates certificates = make_test_certificates(certificates_dir.path());
  TrustedCa trusted{certificates.ca_file};
  Road road{upload_with_cleanup(), nullptr, &certificates};
};

}  // namespace dunra
