#pragma once
// The AudioHost over a PulseAudio server (PipeWire's PulseAudio service serves too), on a
// threaded main loop of its own. Devices are the server's capture sources without the monitors
// of its sinks; a device's name is the source's description (what the desktop's sound settings
// show), its id the source's name. The server converts sample formats, so a source's default
// format is its own when that is 32-bit float or signed 16-bit and 32-bit float otherwise.
// Every call waits a bounded time for the server (0.2 s for a question, 0.4 s to connect, 0.5 s
// to open a stream; a question left unanswered drops the connection), so that even with a hung
// server a start attempt ends within about a second and two of them, 350 ms apart, fit the
// recorder's 2.5 s. Any thread but a stream's callbacks; the host outlives its streams.
#include <map>
#include <string>

#include "platform/audio_host.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace dunra {

class PulseAudioHost final : public AudioHost {
 public:
  /// Starts the main loop; connects to the server at the first call, and again after it is lost.
  PulseAudioHost();
  ~PulseAudioHost() override;
  PulseAudioHost(const PulseAudioHost&) = delete;
  PulseAudioHost& operator=(const PulseAudioHost&) = delete;

  std::string name() const override { return "PulseAudio"; }
  Result<std::vector<InputDevice>> input_devices() override;
  Result<std::string> device_name(const InputDevice& device) override;
  std::optional<InputDevice> default_input_device() override;
  Result<CaptureFormat> default_input_format(const InputDevice& device) override;
  Result<std::unique_ptr<InputStream>> build_input_stream(const InputDevice& device,
                                                          const CaptureFormat& format,
                                                          SampleCallback on_data,
                                                          StreamErrorCallback on_error) override;

  struct Source;

 private:
  class Stream;
  friend class Stream;

  Result<void> connect();
  void disconnect();
  Result<Source> source(const std::string& id);
  template <class Done>
  bool wait_for(Done done, int milliseconds);
  bool finish(pa_operation* op);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::map<std::string, std::string> names_;  // source name → description, from the last listing
};

}  // namespace dunra
