#include "pipeline/soniox_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <span>

#include "capture/level.h"
#include "core/app.h"
#include "core/log.h"
#include "pipeline/asr_error.h"
#include "pipeline/dictation_events.h"
#include "pipeline/outside_services.h"
#include "pipeline/samples.h"
#include "pipeline/soniox_messages.h"
#include "platform/shell.h"
#include "support/clock.h"
#include "support/unicode.h"
#include "support/websocket.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChunkBytes = 3840;
constexpr std::size_t kBufferRoom = 2 * kChunkBytes;
constexpr auto kPingInterval = 10s;
constexpr auto kFirstDrain = 700ms;
constexpr auto kDrainAfterReply = 230ms;
constexpr auto kLongestDrain = 10s;
// How long after the key's release the session may still wait for a connection.
constexpr auto kConnectAfterRelease = 3s;
// Seconds of audio the service may leave unanswered at the end of a session that it did not end.
constexpr std::size_t kLongestUnansweredAudio = 2;
// An idle pass waits for a new block (while streaming) or a reply (while draining), both of which
// end the wait at once, or for the next timer or deadline; at most this long, so that the session
// also sees a clock that moves in other ways than with the time (the tests' virtual clock).
constexpr auto kLongestIdleWait = 5ms;

std::chrono::milliseconds backoff(std::uint32_t failures) {
  return std::min(200ms * (1 << std::min<std::uint32_t>(failures - 1, 5)), std::chrono::milliseconds(3000));
}

void append_le(std::string& bytes, std::span<const std::int16_t> samples) {
  for (std::int16_t s : samples) {
    auto u = static_cast<std::uint16_t>(s);
    bytes += static_cast<char>(u & 0xff);
    bytes += static_cast<char>(u >> 8);
  }
}

// The service's verdict on the key: asking again with it only gets the same answer.
bool refuses_the_key(int upgrade_status) { return upgrade_status == 401 || upgrade_status == 403; }

// Why a connection could not be set up, and whether another attempt may follow.
struct SetUpFailure {
  std::string error;  // the session's error when it ends on this failure
  bool final = false;
};

class LiveSession {
 public:
  LiveSession(App& app, const Config& settings, CaptureFormat format, Receiver<SampleBlock>& samples,
              std::vector<std::int16_t>& all_samples, const SonioxLink& link)
      : app_(app),
        clock_(*app.clock),
        rate_(format.sample_rate),
        samples_(samples),
        all_(all_samples),
        link_(link),
        start_text_(soniox_start_text(settings, format.sample_rate)),
        options_{{{"Authorization", "Bearer " + settings.soniox_key}}, link.connect_timeout, link.send_timeout} {}

  Result<std::string> run() {
    std::optional<Result<std::string>> ending;
    while (!ending) {
      if (auto failure = set_up()) {
        if (failure->final) ending = end_on_final_failure(std::move(failure->error));
        else ending = after_failure(std::move(failure->error));
        continue;
      }
      ending = stream();
      if (!ending) ending = after_failure("ASRCODE:net: spojení padlo, reconnect vyčerpán", true);
    }
    connection_.reset();
    if (*ending && went_unanswered()) {
      ending = fail(fmt::format("ASRCODE:server: Soniox na {} vzorků zvuku neodpověděl", sent_samples_));
    }
    if (!*ending) take_rest_of_recording();
    return *ending;
  }

 private:
  enum class Pass { Idle, Handled, Lost, Ended };

  // Steps 1 to 6 of a connection.
  std::optional<SetUpFailure> set_up() {
    if (out_of_connecting_time()) return SetUpFailure{no_connection_after_release(), true};
    auto attempt = open_connection();
    if (!attempt) return SetUpFailure{no_connection_after_release(), true};
    auto& opened = *attempt;
    if (!opened) {
      const auto& [text, status] = opened.error();
      append_log("WS connect failed: " + text);
      if (refuses_the_key(status)) return SetUpFailure{fmt::format("ASRCODE:auth: Soniox odmítl klíč: {}", text), true};
      return SetUpFailure{fmt::format("ASRCODE:net: connect selhal po {} pokusech: {}", failures_ + 1, text)};
    }
    connection_.emplace(std::move(*opened));
    if (!connection_->send_text(start_text_)) return SetUpFailure{"ASRCODE:net: start config se nepodařilo odeslat"};
    if (!pending_.empty()) {
      if (!send_audio(pending_)) return SetUpFailure{"ASRCODE:net: doposlání bufferu selhalo"};
      pending_.clear();
    }
    if (reconnecting_) emit_state(app_, "recording");
    reconnecting_ = false;
    buffer_.clear();
    buffer_.reserve(kBufferRoom);
    next_tick_ = next_ping_ = clock_.now();
    level_ = RunningLevel();
    return std::nullopt;
  }

  // Opening runs beside the session, so that the end of the recording bounds the wait: once the
  // key is released, the whole session waits for a connection at most kConnectAfterRelease, since
  // the recording is whole in memory and can go elsewhere (nullopt then). The attempt left behind
  // ends on its own time-out.
  std::optional<std::expected<ws::Connection, ws::OpenFailure>> open_connection() {
    struct Attempt {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<std::expected<ws::Connection, ws::OpenFailure>> result;
    };
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, url = link_.url, options = options_] {
      auto opened = ws::Connection::open(url, options);
      std::lock_guard lock(attempt->mutex);
      attempt->result.emplace(std::move(opened));
      attempt->done.notify_all();
    }).detach();
    std::unique_lock lock(attempt->mutex);
    while (!attempt->result) {
      if (out_of_connecting_time()) return std::nullopt;
      attempt->done.wait_for(lock, kLongestIdleWait);
    }
    return std::move(*attempt->result);
  }

  bool out_of_connecting_time() {
    if (!released_at_ && (channel_ended_ || samples_.senders_gone())) released_at_ = std::chrono::steady_clock::now();
    return released_at_ && std::chrono::steady_clock::now() - *released_at_ >= kConnectAfterRelease;
  }

  std::string no_connection_after_release() const {
    return fmt::format("ASRCODE:net: spojení nenavázáno do {} s po puštění klávesy",
                       std::chrono::duration_cast<std::chrono::seconds>(kConnectAfterRelease).count());
  }

  // A session that cannot go on (a key refused on a reconnect, no connection after the release)
  // keeps the text already confirmed, as lost connections do; a refused key is still shown.
  Result<std::string> end_on_final_failure(std::string error) {
    if (final_.empty()) return fail(std::move(error));
    AsrErrorCode code = classify_asr_error(error);
    if (code == AsrErrorCode::Auth) app_.shell->emit("dunra://error", asr_code_text(report_asr_error(error)));
    return final_;
  }

  // A failed connection: the session ends, or it sleeps the back-off before the next one.
  std::optional<Result<std::string>> after_failure(std::string exhausted, bool while_streaming = false) {
    connection_.reset();
    if (stopping_) return final_;
    if (++failures_ > WS_MAX_RECONNECTS) {
      if (!final_.empty()) return final_;
      return fail(std::move(exhausted));
    }
    if (while_streaming) append_log(fmt::format("WS reconnect #{} (backoff)", failures_));
    reconnecting_ = true;
    emit_state(app_, "reconnect");
    clock_.sleep_for(backoff(failures_));
    return std::nullopt;
  }

  // The streaming loop of one connection: an ending, or nullopt when the connection was lost.
  std::optional<Result<std::string>> stream() {
    for (;;) {
      Pass pass = Pass::Idle;
      // Each pass starts at the next wait, so that none of them starves the others.
      first_ = (first_ + 1) % 5;
      for (int i = 0; i < 5 && pass == Pass::Idle; ++i) pass = check((first_ + i) % 5);
      if (pass == Pass::Lost) return std::nullopt;
      if (pass == Pass::Ended) return std::move(ending_);
      if (pass == Pass::Idle) wait();
    }
  }

  Pass check(int source) {
    switch (source) {
      case 0:
        return stopping_ ? Pass::Idle : take_samples();
      case 1:
        return stopping_ || clock_.now() < next_tick_ ? Pass::Idle : tick();
      case 2:
        return clock_.now() < next_ping_ ? Pass::Idle : ping();
      case 3:
        return receive();
      default:
        return stopping_ && clock_.now() >= deadline_ ? end_with_last_partial() : Pass::Idle;
    }
  }

  void wait() {
    auto now = clock_.now();
    auto until = [now](Clock::TimePoint t) {
      return std::clamp<Clock::Duration>(t - now, Clock::Duration::zero(), kLongestIdleWait);
    };
    if (stopping_) {
      (void)connection_->wait_for_message(until(std::min(deadline_, next_ping_)));
      return;
    }
    if (!block_.empty()) return;
    auto [status, block] = samples_.recv_timeout(until(next_tick_));
    if (block) block_ = std::move(*block);
    else if (status == RecvStatus::Closed) channel_ended_ = true;
  }

  // A block of samples, or the end of the recording.
  Pass take_samples() {
    if (block_.empty() && !channel_ended_) {
      auto [status, block] = samples_.try_recv();
      if (block) block_ = std::move(*block);
      else if (status == RecvStatus::Closed) channel_ended_ = true;
    }
    if (!block_.empty()) return send_samples();
    if (channel_ended_) return end_of_audio();
    return Pass::Idle;
  }

  // Samples go out in chunks of exactly 3840 bytes; what a failed send leaves of the block is
  // taken on the next connection, as if it still waited in the channel.
  Pass send_samples() {
    std::span<const std::int16_t> rest = std::span(block_).subspan(taken_);
    while (!rest.empty()) {
      auto part = rest.first(std::min(rest.size(), (kChunkBytes - buffer_.size()) / 2));
      all_.insert(all_.end(), part.begin(), part.end());
      append_le(buffer_, part);
      level_.add(part);
      rest = rest.subspan(part.size());
      taken_ += part.size();
      if (buffer_.size() >= kChunkBytes && !send_chunk()) return Pass::Lost;
    }
    block_.clear();
    taken_ = 0;
    return Pass::Handled;
  }

  bool send_chunk() {
    std::string chunk = std::exchange(buffer_, {});
    if (send_audio(chunk)) return true;
    pending_ = std::move(chunk);
    return false;
  }

  bool send_audio(std::string_view bytes) {
    if (!connection_->send_binary(bytes)) return false;
    sent_samples_ += bytes.size() / 2;
    return true;
  }

  // A service that took a recording's worth of audio and never said a word has failed it, even
  // though the stream itself ended well: its silence is no transcript.
  bool went_unanswered() const { return replies_ == 0 && !is_too_short(sent_samples_, rate_); }

  Pass end_of_audio() {
    stopping_ = true;
    auto now = clock_.now();
    deadline_ = now + kFirstDrain;
    drain_limit_ = now + kLongestDrain;
    // Failures here are not counted: the replies or the deadline end the session.
    if (!buffer_.empty()) (void)send_audio(std::exchange(buffer_, {}));
    (void)connection_->send_text("");
    return Pass::Handled;
  }

  Pass tick() {
    next_tick_ += kLevelInterval;  // missed ticks fire back to back
    if (!buffer_.empty() && !send_chunk()) return Pass::Lost;
    emit_level(app_, level_.take());
    return Pass::Handled;
  }

  Pass ping() {
    auto now = clock_.now();
    while (next_ping_ <= now) next_ping_ += kPingInterval;  // missed pings are skipped
    return connection_->send_ping() ? Pass::Handled : Pass::Lost;
  }

  Pass receive() {
    ws::Incoming incoming = connection_->receive();
    switch (incoming.kind) {
      case ws::Incoming::Kind::Nothing:
        return Pass::Idle;
      case ws::Incoming::Kind::Text:
      case ws::Incoming::Kind::Binary:
        return on_reply(incoming.data);
      case ws::Incoming::Kind::Error:
        append_log("WS read error: " + incoming.data);
        [[fallthrough]];
      case ws::Incoming::Kind::Close:
      case ws::Incoming::Kind::End:
        break;
    }
    if (!stopping_) return Pass::Lost;
    return end_with(final_);
  }

  Pass on_reply(std::string_view text) {
    ++replies_;
    answered_samples_ = sent_samples_;
    if (auto reply = read_soniox_response(text)) {
      if (reply->error_code) return end_with(fail(soniox_error_text(*reply->error_code, reply->error_message.value_or(""))));
      std::string partial = take_tokens(*reply, final_);
      last_partial_ = partial;
      app_.shell->emit("dunra://partial", nlohmann::ordered_json{{"final", final_}, {"partial", partial}});
      if (reply->finished) return end_with(final_);
    }
    if (stopping_) deadline_ = std::min(clock_.now() + kDrainAfterReply, drain_limit_);
    return Pass::Handled;
  }

  // At the deadline the words still in doubt count too, unless the confirmed text ends with them.
  // A server that stopped answering while the audio still went out has lost the rest of it: the
  // session has failed, so that it is never pasted as a silent part.
  Pass end_with_last_partial() {
    if (replies_ > 0 && sent_samples_ - answered_samples_ > kLongestUnansweredAudio * rate_) {
      return end_with(fail(fmt::format("ASRCODE:server: Soniox přestal odpovídat, {} vzorků zvuku bez odpovědi",
                                       sent_samples_ - answered_samples_)));
    }
    auto partial = unicode::trim_white_space(last_partial_);
    if (!partial.empty() && !without_trailing_white_space(final_).ends_with(partial)) final_ += last_partial_;
    return end_with(final_);
  }

  static std::string_view without_trailing_white_space(std::string_view text) {
    auto trimmed = unicode::trim_white_space(text);
    return trimmed.empty() ? trimmed : text.substr(0, trimmed.data() - text.data() + trimmed.size());
  }

  Pass end_with(Result<std::string> result) {
    ending_ = std::move(result);
    return Pass::Ended;
  }

  // After a failure the caller may upload the recording, so the rest of it is kept too.
  void take_rest_of_recording() {
    all_.insert(all_.end(), block_.begin() + static_cast<std::ptrdiff_t>(taken_), block_.end());
    block_.clear();
    if (channel_ended_) return;
    while (auto block = samples_.recv()) all_.insert(all_.end(), block->begin(), block->end());
  }

  App& app_;
  Clock& clock_;
  const std::uint32_t rate_;
  Receiver<SampleBlock>& samples_;
  std::vector<std::int16_t>& all_;
  const SonioxLink& link_;
  const std::string start_text_;
  const ws::Options options_;

  std::optional<ws::Connection> connection_;
  std::string final_;
  std::string last_partial_;
  std::string pending_;
  std::optional<std::chrono::steady_clock::time_point> released_at_;
  std::uint32_t failures_ = 0;  // of the whole dictation: a server that breaks every connection runs out
  bool reconnecting_ = false;
  std::size_t sent_samples_ = 0;  // in audio frames that went through
  std::size_t replies_ = 0;       // text or binary messages, readable or not
  std::size_t answered_samples_ = 0;  // what had gone out when the last reply came
  bool stopping_ = false;
  Clock::TimePoint deadline_{};
  Clock::TimePoint drain_limit_{};
  std::string buffer_;
  RunningLevel level_;
  Clock::TimePoint next_tick_{};
  Clock::TimePoint next_ping_{};
  SampleBlock block_;
  std::size_t taken_ = 0;
  bool channel_ended_ = false;
  int first_ = 0;
  Result<std::string> ending_;
};

}  // namespace

SonioxLink soniox_link() { return {soniox_base() + "/transcribe-websocket"}; }

Result<std::string> stream_to_soniox(App& app, const Config& settings, CaptureFormat format,
                                     Receiver<SampleBlock>& samples, std::vector<std::int16_t>& all_samples,
                                     const SonioxLink& link) {
  return LiveSession(app, settings, format, samples, all_samples, link).run();
}

}  // namespace dunra
