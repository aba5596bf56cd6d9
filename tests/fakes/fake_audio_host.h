#pragma once
// An in-process AudioHost: devices the test lists, streams that play the test's synthetic
// buffers the moment they start, and buffers or errors pushed to running streams on demand.
// Callbacks run on the calling thread, under the host's lock, so none runs after a stream is
// released. Any thread.
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/audio_host.h"

namespace dunra {

class FakeAudioHost final : public AudioHost {
 public:
  struct Device {
    std::string id;
    Result<std::string> name;
    Result<CaptureFormat> format = CaptureFormat{};
  };

  /// The bytes of `values` as a buffer of samples.
  template <class T>
  static std::vector<std::byte> bytes_of(const std::vector<T>& values) {
    std::vector<std::byte> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
  }

  std::string name() const override { return "FakeAudio"; }

  Result<std::vector<InputDevice>> input_devices() override {
    std::lock_guard lock(mutex_);
    if (list_fails) return fail("list failed");
    std::vector<InputDevice> out;
    for (const auto& d : devices) out.push_back({d.id});
    return out;
  }

  Result<std::string> device_name(const InputDevice& device) override {
    std::lock_guard lock(mutex_);
    const Device* d = find(device.id);
    if (!d) return fail("device gone");
    return d->name;
  }

  std::optional<InputDevice> default_input_device() override {
    std::lock_guard lock(mutex_);
    if (!default_id || !find(*default_id)) return std::nullopt;
    return InputDevice{*default_id};
  }

  Result<CaptureFormat> default_input_format(const InputDevice& device) override {
    std::lock_guard lock(mutex_);
    const Device* d = find(device.id);
    if (!d) return fail("device gone");
    return d->format;
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const InputDevice& device,
                                                          const CaptureFormat& format,
                                                          SampleCallback on_data,
                                                          StreamErrorCallback on_error) override {
    std::lock_guard lock(mutex_);
    ++builds;
    if (build_failures > 0) {
      --build_failures;
      return fail("build refused");
    }
    built.push_back({device.id, format});
    return std::unique_ptr<InputStream>(
        new Stream(*this, format, std::move(on_data), std::move(on_error)));
  }

  /// Hands `bytes` to every playing stream, as samples of that stream's kind.
  void deliver(const std::vector<std::byte>& bytes) {
    std::lock_guard lock(mutex_);
    for (Stream* s : playing_) s->on_data({s->format.kind, bytes});
  }

  /// A run-time failure of every playing stream: paused, then told.
  void fail_streams(const std::string& text) {
    std::lock_guard lock(mutex_);
    auto failed = playing_;
    playing_.clear();
    for (Stream* s : failed) s->on_error(text);
  }

  int open_streams() {
    std::lock_guard lock(mutex_);
    return open_;
  }
  int playing_streams() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(playing_.size());
  }

  // The world, set by the test before the code under test runs.
  std::vector<Device> devices;
  std::optional<std::string> default_id;
  bool list_fails = false;
  int build_failures = 0;  // the next builds that fail
  int play_failures = 0;   // the next plays that fail
  std::vector<std::vector<std::byte>> on_play;  // buffers a stream delivers when it starts

  // What happened.
  struct Built {
    std::string device_id;
    CaptureFormat format;
  };
  int builds = 0;
  std::vector<Built> built;

 private:
  struct Stream final : InputStream {
    Stream(FakeAudioHost& host, CaptureFormat format, SampleCallback on_data,
           StreamErrorCallback on_error)
        : host(host), format(format), on_data(std::move(on_data)), on_error(std::move(on_error)) {
      ++host.open_;
    }
    ~Stream() override {
      std::lock_guard lock(host.mutex_);
      host.playing_.erase(this);
      --host.open_;
    }
    Result<void> play() override {
      std::lock_guard lock(host.mutex_);
      if (host.play_failures > 0) {
        --host.play_failures;
        return fail("play refused");
      }
      host.playing_.insert(this);
      for (const auto& bytes : host.on_play) on_data({format.kind, bytes});
      return {};
    }
    Result<void> pause() override {
      std::lock_guard lock(host.mutex_);
      host.playing_.erase(this);
      return {};
    }
    FakeAudioHost& host;
    CaptureFormat format;
    SampleCallback on_data;
    StreamErrorCallback on_error;
  };

  const Device* find(const std::string& id) const {
    for (const auto& d : devices) {
      if (d.id == id) return &d;
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::set<Stream*> playing_;
  int open_ = 0;
};

}  // namespace dunra
