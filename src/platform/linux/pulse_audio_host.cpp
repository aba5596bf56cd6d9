#include "platform/linux/pulse_audio_host.h"

#include <fmt/format.h>
#include <pulse/pulseaudio.h>

#include <cstddef>

namespace dunra {

namespace {

constexpr int kQueryWaitMs = 200;
constexpr int kConnectWaitMs = 400;
constexpr int kStreamReadyWaitMs = 500;
constexpr int kReconnectAfterMs = 1000;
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
  LoopLock lock(loop_);
  start_connecting();
}

PulseAudioHost::~PulseAudioHost() {
  {
    LoopLock lock(loop_);
    if (retry_) pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
    retry_ = nullptr;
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

// Waits for a stream operation. One the server leaves unanswered is given up, and nothing else:
// dropping the connection would end every other stream on it.
bool PulseAudioHost::finish(pa_operation* op) {
  if (!op) return false;
  bool answered = wait_for([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                           kQueryWaitMs);
  if (!answered) pa_operation_cancel(op);
  pa_operation_unref(op);
  return answered;
}

void PulseAudioHost::disconnect() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
  devices_.reset();
  heard_ = {};
}

void PulseAudioHost::start_connecting() {
  disconnect();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Dunra");
  if (!context_) {
    retry_later();
    return;
  }
  pa_context_set_state_callback(
      context_, [](pa_context*, void* self) { static_cast<PulseAudioHost*>(self)->on_context_state(); }, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    disconnect();
    listed_once_ = true;
    retry_later();
  }
}

// A lost or refused connection is made again a second later, outside the context's callbacks.
void PulseAudioHost::retry_later() {
  if (retry_) return;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  timeval when{};
  pa_timeval_add(pa_gettimeofday(&when), kReconnectAfterMs * PA_USEC_PER_MSEC);
  retry_ = api->time_new(
      api, &when,
      [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* host = static_cast<PulseAudioHost*>(self);
        api->time_free(event);
        host->retry_ = nullptr;
        if (!host->context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(host->context_))) {
          host->start_connecting();
        }
      },
      this);
}

void PulseAudioHost::on_context_state() {
  pa_threaded_mainloop_signal(loop_, 0);
  auto state = pa_context_get_state(context_);
  if (state == PA_CONTEXT_READY) {
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
          static_cast<PulseAudioHost*>(self)->ask_for_devices();
        },
        this);
    auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr)) pa_operation_unref(op);
    ask_for_devices();
  } else if (!PA_CONTEXT_IS_GOOD(state)) {
    devices_.reset();
    listed_once_ = true;
    retry_later();
  }
}

// The server answers in order, so the default source heard first belongs to the list after it.
void PulseAudioHost::ask_for_devices() {
  auto on_server = [](pa_context*, const pa_server_info* info, void* self) {
    auto* host = static_cast<PulseAudioHost*>(self);
    host->heard_.default_source = info && info->default_source_name ? info->default_source_name : "";
  };
  if (pa_operation* op = pa_context_get_server_info(context_, on_server, this)) pa_operation_unref(op);
  auto on_source = [](pa_context*, const pa_source_info* info, int eol, void* self) {
    static_cast<PulseAudioHost*>(self)->heard_source(info, eol);
  };
  if (pa_operation* op = pa_context_get_source_info_list(context_, on_source, this)) pa_operation_unref(op);
}

void PulseAudioHost::heard_source(const pa_source_info* info, int eol) {
  if (eol == 0) {
    heard_.sources.push_back({info->name, info->description ? info->description : info->name, info->sample_spec,
                              info->monitor_of_sink != PA_INVALID_INDEX});
    return;
  }
  if (eol > 0) devices_ = std::move(heard_);  // a failed listing keeps the last good one
  heard_ = {};
  listed_once_ = true;
  pa_threaded_mainloop_signal(loop_, 0);
}

const PulseAudioHost::Devices* PulseAudioHost::devices() {
  if (!waited_for_list_) {
    wait_for([&] { return listed_once_; }, kConnectWaitMs + kQueryWaitMs);
    waited_for_list_ = true;
  }
  return devices_ ? &*devices_ : nullptr;
}

const PulseAudioHost::Source* PulseAudioHost::Devices::find(const std::string& id) const {
  for (const auto& s : sources) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

Result<void> PulseAudioHost::connect() {
  if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return {};
  if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) start_connecting();
  if (!context_) return fail("PulseAudio: nelze vytvořit spojení");
  wait_for([&] {
    auto state = context_ ? pa_context_get_state(context_) : PA_CONTEXT_FAILED;
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  }, kConnectWaitMs);
  if (!context_) return fail(kNoAnswer);
  auto state = pa_context_get_state(context_);
  if (state == PA_CONTEXT_READY) return {};
  return fail(PA_CONTEXT_IS_GOOD(state) ? kNoAnswer : pa_strerror(pa_context_errno(context_)));
}

Result<std::vector<InputDevice>> PulseAudioHost::input_devices() {
  LoopLock lock(loop_);
  const Devices* known = devices();
  if (!known) return fail(kNoAnswer);
  std::vector<InputDevice> out;
  for (const auto& s : known->sources) {
    if (!s.monitor) out.push_back({s.id});  // a monitor records what the speakers play
  }
  return out;
}

Result<std::string> PulseAudioHost::device_name(const InputDevice& device) {
  LoopLock lock(loop_);
  const Devices* known = devices();
  const Source* found = known ? known->find(device.id) : nullptr;
  if (!found) return fail(fmt::format("zdroj {} nenalezen", device.id));
  return found->description;
}

std::optional<InputDevice> PulseAudioHost::default_input_device() {
  LoopLock lock(loop_);
  const Devices* known = devices();
  const Source* found = known ? known->find(known->default_source) : nullptr;
  // With no microphone the server names a monitor as its default; that is no input device.
  if (!found || found->monitor) return std::nullopt;
  return InputDevice{found->id};
}

Result<CaptureFormat> PulseAudioHost::default_input_format(const InputDevice& device) {
  LoopLock lock(loop_);
  const Devices* known = devices();
  if (!known) return fail(kNoAnswer);
  const Source* found = known->find(device.id);
  if (!found) return fail(fmt::format("zdroj {} nenalezen", device.id));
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
