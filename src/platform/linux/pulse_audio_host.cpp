#include "platform/linux/pulse_audio_host.h"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <cstddef>

namespace dunra {

namespace {

constexpr int kQueryWaitMs = 200;
constexpr int kConnectWaitMs = 400;
constexpr int kStreamReadyWaitMs = 500;
// Short fragments keep the level meter and the live stream close to the speaker.
constexpr pa_usec_t kFragment = 20 * PA_USEC_PER_MSEC;

const char kNoAnswer[] = "PulseAudio neodpovídá";

// Holds the main loop's lock: every call into libpulse outside its own callbacks needs it.
class LoopLock {
 public:
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

std::optional<pa_sample_format_t> pulse_format(SampleKind kind) {
  switch (kind) {
    case SampleKind::F32: return PA_SAMPLE_FLOAT32NE;
    case SampleKind::I16: return PA_SAMPLE_S16NE;
    default: return std::nullopt;
  }
}

SampleKind kind_of(pa_sample_format_t format) {
  return format == PA_SAMPLE_S16NE ? SampleKind::I16 : SampleKind::F32;
}

}  // namespace

struct PulseAudioHost::Source {
  std::string id;
  std::string description;
  pa_sample_spec spec{};
  bool monitor = false;
};

namespace {

// What a source query collects; `done` once the server has answered in full.
struct SourceQuery {
  pa_threaded_mainloop* loop;
  std::vector<PulseAudioHost::Source>* found;
  bool done = false;
  bool failed = false;
};

}  // namespace

class PulseAudioHost::Stream final : public InputStream {
 public:
  Stream(PulseAudioHost& host, pa_stream* stream, SampleKind kind, SampleCallback on_data,
         StreamErrorCallback on_error)
      : host_(host), stream_(stream), kind_(kind), on_data_(std::move(on_data)),
        on_error_(std::move(on_error)) {
    pa_stream_set_state_callback(stream_, &Stream::on_state, this);
    pa_stream_set_read_callback(stream_, &Stream::on_read, this);
  }

  // Callbacks run on the loop thread under its lock; clearing them under that lock means
  // none runs once this returns.
  ~Stream() override {
    LoopLock lock(host_.loop_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    auto state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY || state == PA_STREAM_CREATING) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // Called with the loop locked: waits until the server has set the stream up.
  Result<void> wait_ready() {
    host_.wait_for([&] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; },
                   kStreamReadyWaitMs);
    auto state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_CREATING) return fail(kNoAnswer);
    if (state != PA_STREAM_READY) return fail(pa_strerror(pa_context_errno(host_.context_)));
    running_ = true;
    return {};
  }

  Result<void> play() override { return cork(false); }
  Result<void> pause() override { return cork(true); }

 private:
  Result<void> cork(bool paused) {
    LoopLock lock(host_.loop_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return fail("stream ukončen");
    if (!host_.finish(pa_stream_cork(stream_, paused ? 1 : 0, &Stream::on_done, host_.loop_))) {
      return fail(kNoAnswer);
    }
    return {};
  }

  static void on_done(pa_stream*, int, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }

  static void on_state(pa_stream* s, void* self_ptr) {
    auto* self = static_cast<Stream*>(self_ptr);
    pa_threaded_mainloop_signal(self->host_.loop_, 0);
    auto state = pa_stream_get_state(s);
    if (self->running_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
      // A vanished source or a lost server: the stream is dead and says so once.
      self->running_ = false;
      self->on_error_(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    }
  }

  static void on_read(pa_stream* s, std::size_t, void* self_ptr) {
    auto* self = static_cast<Stream*>(self_ptr);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
      if (data) {  // null data is a hole in the stream: nothing to hand on
        self->on_data_({self->kind_, {static_cast<const std::byte*>(data), bytes}});
      }
      pa_stream_drop(s);
    }
  }

  PulseAudioHost& host_;
  pa_stream* stream_;
  SampleKind kind_;
  SampleCallback on_data_;
  StreamErrorCallback on_error_;
  bool running_ = false;
};

PulseAudioHost::PulseAudioHost() {
  loop_ = pa_threaded_mainloop_new();
  pa_threaded_mainloop_set_name(loop_, "dunra-pulse");
  pa_threaded_mainloop_start(loop_);
}

PulseAudioHost::~PulseAudioHost() {
  {
    LoopLock lock(loop_);
    disconnect();
  }
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

template <class Done>
bool PulseAudioHost::wait_for(Done done, int milliseconds) {
  struct Deadline {
    pa_threaded_mainloop* loop;
    bool passed = false;
  } deadline{loop_};
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  timeval when{};
  pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(milliseconds) * PA_USEC_PER_MSEC);
  pa_time_event* timer = api->time_new(
      api, &when,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* d) {
        auto* dl = static_cast<Deadline*>(d);
        dl->passed = true;
        pa_threaded_mainloop_signal(dl->loop, 0);
      },
      &deadline);
  while (!done() && !deadline.passed) pa_threaded_mainloop_wait(loop_);
  api->time_free(timer);
  return done();
}

// Waits for an operation; one the server leaves unanswered costs the connection, so the next
// call starts afresh instead of queueing behind it.
bool PulseAudioHost::finish(pa_operation* op) {
  if (!op) return false;
  bool answered = wait_for([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                           kQueryWaitMs);
  if (!answered) pa_operation_cancel(op);
  pa_operation_unref(op);
  if (!answered) disconnect();
  return answered;
}

void PulseAudioHost::disconnect() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

Result<void> PulseAudioHost::connect() {
  if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return {};
  disconnect();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Dunra");
  if (!context_) return fail("PulseAudio: nelze vytvořit spojení");
  pa_context_set_state_callback(
      context_, [](pa_context*, void* loop) {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
      },
      loop_);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    std::string text = pa_strerror(pa_context_errno(context_));
    disconnect();
    return fail(text);
  }
  wait_for([&] {
    auto state = pa_context_get_state(context_);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  }, kConnectWaitMs);
  auto state = pa_context_get_state(context_);
  if (state == PA_CONTEXT_READY) return {};
  std::string text = PA_CONTEXT_IS_GOOD(state) ? kNoAnswer : pa_strerror(pa_context_errno(context_));
  disconnect();
  return fail(text);
}

namespace {

void collect_source(pa_context*, const pa_source_info* info, int eol, void* q) {
  auto* query = static_cast<SourceQuery*>(q);
  if (eol != 0) {
    query->failed = eol < 0;
    query->done = true;
    pa_threaded_mainloop_signal(query->loop, 0);
    return;
  }
  query->found->push_back({info->name, info->description ? info->description : info->name,
                           info->sample_spec, info->monitor_of_sink != PA_INVALID_INDEX});
}

}  // namespace

Result<PulseAudioHost::Source> PulseAudioHost::source(const std::string& id) {
  if (auto connected = connect(); !connected) return fail(connected.error());
  std::vector<Source> found;
  SourceQuery query{loop_, &found};
  if (!finish(pa_context_get_source_info_by_name(context_, id.c_str(), collect_source, &query))) {
    return fail(kNoAnswer);
  }
  if (query.failed || found.empty()) return fail(fmt::format("zdroj {} nenalezen", id));
  return found.front();
}

Result<std::vector<InputDevice>> PulseAudioHost::input_devices() {
  LoopLock lock(loop_);
  if (auto connected = connect(); !connected) return fail(connected.error());
  std::vector<Source> found;
  SourceQuery query{loop_, &found};
  if (!finish(pa_context_get_source_info_list(context_, collect_source, &query))) {
    return fail(kNoAnswer);
  }
  if (query.failed) return fail(pa_strerror(pa_context_errno(context_)));
  names_.clear();
  std::vector<InputDevice> devices;
  for (const auto& s : found) {
    if (s.monitor) continue;  // a monitor records what the speakers play, not a microphone
    names_[s.id] = s.description;
    devices.push_back({s.id});
  }
  return devices;
}

Result<std::string> PulseAudioHost::device_name(const InputDevice& device) {
  LoopLock lock(loop_);
  if (auto it = names_.find(device.id); it != names_.end()) return it->second;
  auto found = source(device.id);
  if (!found) return fail(found.error());
  return found->description;
}

std::optional<InputDevice> PulseAudioHost::default_input_device() {
  LoopLock lock(loop_);
  if (!connect()) return std::nullopt;
  struct ServerQuery {
    pa_threaded_mainloop* loop;
    std::string source;
    bool done = false;
  } query{loop_, {}, false};
  auto on_info = [](pa_context*, const pa_server_info* info, void* q) {
    auto* sq = static_cast<ServerQuery*>(q);
    if (info && info->default_source_name) sq->source = info->default_source_name;
    sq->done = true;
    pa_threaded_mainloop_signal(sq->loop, 0);
  };
  if (!finish(pa_context_get_server_info(context_, on_info, &query)) || query.source.empty()) {
    return std::nullopt;
  }
  auto found = source(query.source);
  // With no microphone the server names a monitor as its default; that is no input device.
  if (!found || found->monitor) return std::nullopt;
  names_[found->id] = found->description;
  return InputDevice{found->id};
}

Result<CaptureFormat> PulseAudioHost::default_input_format(const InputDevice& device) {
  LoopLock lock(loop_);
  auto found = source(device.id);
  if (!found) return fail(found.error());
  return CaptureFormat{found->spec.channels, found->spec.rate, kind_of(found->spec.format)};
}

Result<std::unique_ptr<InputStream>> PulseAudioHost::build_input_stream(
    const InputDevice& device, const CaptureFormat& format, SampleCallback on_data,
    StreamErrorCallback on_error) {
  auto sample_format = pulse_format(format.kind);
  if (!sample_format) return fail("PulseAudio tento formát vzorků nedodává");
  pa_sample_spec spec{*sample_format, format.sample_rate, static_cast<std::uint8_t>(format.channels)};
  if (!pa_sample_spec_valid(&spec)) return fail("neplatný formát streamu");

  LoopLock lock(loop_);
  if (auto connected = connect(); !connected) return fail(connected.error());
  pa_stream* raw = pa_stream_new(context_, "Dunra", &spec, nullptr);
  if (!raw) return fail(pa_strerror(pa_context_errno(context_)));
  auto stream = std::make_unique<Stream>(*this, raw, format.kind, std::move(on_data),
                                         std::move(on_error));
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &spec));
  // A source that vanishes must fail the stream: moving it elsewhere would record another
  // microphone than the one chosen.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                              PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(raw, device.id.c_str(), &attr, flags) < 0) {
    return fail(pa_strerror(pa_context_errno(context_)));
  }
  if (auto ready = stream->wait_ready(); !ready) return fail(ready.error());
  return std::unique_ptr<InputStream>(std::move(stream));
}

}  // namespace dunra
