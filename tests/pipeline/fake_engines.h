#pragma once
// Recognition engines, key service and cleanup that answer at once with what the test set.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/engines.h"

namespace dunra {

class FakeUpload : public UploadEngine {
 public:
  Result<std::string> transcribe(App&, Recording& recording, const Config&,
                                 const std::vector<DictEntry>& dictionary) override {
    calls.push_back({recording.size(), recording.rate(), dictionary});
    if (during) during();
    return reply;
  }
  void warm_up(const Config&) override { ++warm_ups; }
  struct Call {
    std::size_t samples;
    std::uint32_t rate;
    std::vector<DictEntry> dictionary;
  };
  Result<std::string> reply = std::string("ahoj");
  std::function<void()> during;
  std::vector<Call> calls;
  std::atomic<int> warm_ups{0};  // from the runtime's threads
};

class FakeLive : public LiveEngine {
 public:
  Result<std::string> stream(App&, const Config& settings, CaptureFormat, Receiver<SampleBlock>& samples,
                             std::vector<std::int16_t>& received) override {
    keys.push_back(settings.soniox_key);
    while (auto block = samples.recv()) received.insert(received.end(), block->begin(), block->end());
    return reply;
  }
  Result<std::string> reply = std::string("živě");
  std::vector<std::string> keys;
};

class FakeOffline : public OfflineEngine {
 public:
  Result<std::string> recognise(App&, const std::vector<std::uint8_t>& wav, const std::string& language) override {
    wav_sizes.push_back(wav.size());
    languages.push_back(language);
    return reply;
  }
  Result<std::string> reply = std::string("offline");
  std::vector<std::size_t> wav_sizes;
  std::vector<std::string> languages;
};

class FakeServiceKeys : public ServiceKeys {
 public:
  Result<std::string> issue(const Config&) override {
    ++issued;
    return reply;
  }
  Result<std::string> reply = std::string(" temp-key ");
  int issued = 0;
};

class FakeCleanup : public Cleanup {
 public:
  std::string cleanup_text(const Config&, const std::vector<DictEntry>&, const std::string& text) override {
    inputs.push_back(text);
    if (during) during();
    return prefix + text;
  }
  void warm_up(const Config&) override { ++warm_ups; }
  std::string prefix = "Čistý: ";
  std::function<void()> during;
  std::vector<std::string> inputs;
  std::atomic<int> warm_ups{0};
};

}  // namespace dunra
