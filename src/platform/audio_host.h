#pragma once
// The sound system's capture side: input devices, their default formats, and input streams that
// hand interleaved sample buffers to a data callback. Every method may be called from any thread
// except a stream's own callbacks; the callbacks run on the host's audio thread and must never
// wait.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_command.h"
#include "support/result.h"

namespace dunra {

// One input device as the host knows it; `id` is the host's own key, stable while it exists.
struct InputDevice {
  std::string id;
};

// Interleaved samples of one kind, in the machine's byte order.
struct SampleBuffer {
  SampleKind kind = SampleKind::F32;
  std::span<const std::byte> bytes;
};

using SampleCallback = std::function<void(const SampleBuffer&)>;
using StreamErrorCallback = std::function<void(const std::string& text)>;

// A built input stream, paused until play(). Destroying it releases it: stops it, and no
// callback runs once the destructor has returned.
class InputStream {
 public:
  virtual ~InputStream() = default;
  /// Starts delivering buffers; fails with the host's error text.
  virtual Result<void> play() = 0;
  /// Stops delivering buffers; fails with the host's error text.
  virtual Result<void> pause() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  /// The host's name as the user knows it ("PulseAudio").
  virtual std::string name() const = 0;
  /// Every input device in the host's order; fails when the host cannot be asked.
  virtual Result<std::vector<InputDevice>> input_devices() = 0;
  /// The device's name as the user sees it; fails when the device cannot be read (gone).
  virtual Result<std::string> device_name(const InputDevice& device) = 0;
  /// The system's default input device; nullopt when there is none or it cannot be read.
  virtual std::optional<InputDevice> default_input_device() = 0;
  /// The format the device delivers by default; fails with the host's error text.
  virtual Result<CaptureFormat> default_input_format(const InputDevice& device) = 0;
  /// Builds a paused input stream of `format` on the device with the host's default buffer
  /// size. A device that fails or vanishes while the stream runs gets `on_error` called once
  /// (the stream is then paused); the stream never moves to another device. Fails with the
  /// host's error text.
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const InputDevice& device,
                                                                  const CaptureFormat& format,
                                                                  SampleCallback on_data,
                                                                  StreamErrorCallback on_error) = 0;
};

}  // namespace dunra
