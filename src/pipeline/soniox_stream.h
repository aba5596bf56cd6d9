#pragma once
// Live recognition while the user speaks: the recording streamed over a secure websocket to the
// live service, the recognised text read back, lost connections re-established with a growing
// back-off. Runs inside the dictation task; waits through app.clock.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/engines.h"

namespace dunra {

inline constexpr std::uint32_t WS_MAX_RECONNECTS = 6;

/// Where the session connects and how long opening a connection and one send may take.
struct SonioxLink {
  std::string url;  // "wss://host[:port]/transcribe-websocket"
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds send_timeout{5'000};
};

/// The live service's address: DUNRA_SONIOX_URL (a "wss://host[:port]" base) or the service's.
SonioxLink soniox_link();

/// Streams the recording with settings.soniox_key and settings.language until the service has
/// the whole of it; appends every sample taken from `samples` to `all_samples`. After a failure
/// it still takes the rest of the recording, so that `all_samples` holds all of it. The final
/// text, or an "ASRCODE:..." error: "auth" at once for an upgrade refused with 401 or 403 (no
/// reconnect), "server" when at least 0.3 s of audio went out and no reply came at all.
Result<std::string> stream_to_soniox(App& app, const Config& settings, CaptureFormat format,
                                     Receiver<SampleBlock>& samples, std::vector<std::int16_t>& all_samples,
                                     const SonioxLink& link);

class SonioxLive final : public LiveEngine {
 public:
  explicit SonioxLive(SonioxLink link) : link_(std::move(link)) {}
  Result<std::string> stream(App& app, const Config& settings, CaptureFormat format, Receiver<SampleBlock>& samples,
                             std::vector<std::int16_t>& received) override {
    return stream_to_soniox(app, settings, format, samples, received, link_);
  }

 private:
  SonioxLink link_;
};

}  // namespace dunra
