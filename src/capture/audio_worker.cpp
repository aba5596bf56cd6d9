#include "capture/audio_worker.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "capture/input_devices.h"
#include "capture/sample_conversion.h"
#include "capture/sample_sink.h"
#include "core/log.h"
#include "platform/audio_host.h"
#include "support/clock.h"

namespace dunra {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(350);
constexpr int kStartAttempts = 2;

class AudioWorker {
 public:
  AudioWorker(std::string device_name, Shared<CaptureFormat> capture_format, AudioHost& host,
              Clock& clock)
      : device_name_(std::move(device_name)),
        capture_format_(std::move(capture_format)),
        host_(host),
        clock_(clock) {}

  void publish_device_format() {
    publish_input_format(host_, capture_format_, find_input_device(host_, device_name_));
  }

  void operator()(AudioStart& start) {
    stop();
    auto sink = make_sample_sink(std::move(start.samples));
    auto opened = open_stream(sink);
    if (!opened) {
      append_log("audio: start nahrávání selhal — mikrofon nedostupný");
      start.report.send(fail(opened.error()));
      empty_sample_sink(sink);
      return;
    }
    sink_ = std::move(sink);
    if (!start.report.send(*opened)) {
      // Nobody waits for this recording any more: leaving the microphone open would only
      // record into the void until the next command.
      append_log("audio: start nahrávání nikdo nečeká — nahrávání ukončeno");
      stop();
    }
  }

  void operator()(const AudioStop&) { stop(); }

  void operator()(AudioSetDevice& set) {
    stop();
    device_name_ = std::move(set.name);
    publish_device_format();
  }

  void stop() {
    if (sink_) {
      empty_sample_sink(sink_);
      sink_.reset();
    }
    if (stream_) {
      (void)stream_->pause();
      stream_.reset();
    }
  }

 private:
  // Two attempts, the second after a pause: a device often refuses while it is switching.
  Result<CaptureFormat> open_stream(const SampleSink& sink) {
    Result<CaptureFormat> opened = fail("mikrofon nedostupný");
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
      if (attempt > 1) clock_.sleep_for(kRetryPause);
      opened = try_open(attempt, sink);
      if (opened) break;
    }
    return opened;
  }

  Result<CaptureFormat> try_open(int attempt, const SampleSink& sink) {
    auto device = find_input_device(host_, device_name_);
    if (!device) {
      append_log("audio: žádné vstupní zařízení");
      return fail("žádné vstupní zařízení");
    }
    auto format = default_input_format(host_, *device);
    if (!format) {
      append_log("audio: default_input_format selhal (zařízení v přechodu?)");
      return fail("default_input_format selhal");
    }
    {
      std::lock_guard lock(capture_format_->mutex);
      capture_format_->value = *format;
    }
    auto stream = build_stream(*device, *format, sink);
    if (!stream) {
      append_log(fmt::format("audio: build_stream selhal (pokus {}): {}", attempt, stream.error()));
      return fail(stream.error());
    }
    if (auto played = (*stream)->play(); !played) {
      append_log("audio: play selhal");
      return fail(played.error());
    }
    stream_ = std::move(*stream);
    return *format;
  }

  Result<std::unique_ptr<InputStream>> build_stream(const InputDevice& device,
                                                    const CaptureFormat& format,
                                                    const SampleSink& sink) {
    if (!recording_supports(format.kind)) {
      return fail(fmt::format("nepodporovaný formát vzorků: {}", sample_kind_name(format.kind)));
    }
    auto forward = [sink, channels = format.channels](const SampleBuffer& buffer) {
      forward_input_samples(sink, channels, buffer);
    };
    return host_.build_input_stream(device, format, forward, report_stream_error);
  }

  std::string device_name_;
  Shared<CaptureFormat> capture_format_;
  AudioHost& host_;
  Clock& clock_;
  SampleSink sink_;
  std::unique_ptr<InputStream> stream_;
};

}  // namespace

void report_stream_error(const std::string& text) {
  std::fputs(fmt::format("audio stream error: {}\n", text).c_str(), stderr);
}

void audio_worker(Sender<AudioReady> ready, Receiver<AudioCommand> commands,
                  std::string device_name, Shared<CaptureFormat> capture_format, AudioHost& host,
                  Clock& clock) {
  AudioWorker worker(std::move(device_name), std::move(capture_format), host, clock);
  worker.publish_device_format();
  ready.send(AudioReady{});
  ready.reset();
  while (auto command = commands.recv()) std::visit(worker, *command);
  worker.stop();
}

}  // namespace dunra
