#pragma once
// The AudioHost over a PulseAudio server (PipeWire's PulseAudio service serves too), on a
// threaded main loop of its own. Devices are the server's capture sources without the monitors
// of its sinks; a device's name is the source's description (what the desktop's sound settings
// show), its id the source's name. The server converts sample formats, so a source's default
// format is its own when that is 32-bit float or signed 16-bit and 32-bit float otherwise.
// The devices are a list kept current from the server's change events: asking for them makes no
// round trip to the server (only the first question waits, at most 0.6 s, for the first list),
// so a slow server never stalls the caller, whatever thread it is. Streams wait a bounded time
// (0.4 s to connect, 0.5 s to open, 0.2 s to start or pause); an operation left unanswered is
// given up without touching the connection, so it never ends another running stream. A lost
// connection is made again a second later. Any thread but a stream's callbacks; the host
// outlives its streams.
#include <pulse/pulseaudio.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/audio_host.h"

namespace dunra {

class PulseAudioHost final : public AudioHost {
 public:
  /// Starts the main loop and connects to the server; again a second after the connection is
  /// lost or refused.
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


 private:
  class Stream;
  friend class Stream;

  struct Source {
    std::string id;
    std::string description;
    pa_sample_spec spec{};
    bool monitor = false;
  };

  struct Devices {
    std::vector<Source> sources;
    std::string default_source;
    const Source* find(const std::string& id) const;
  };

  void start_connecting();
  void retry_later();
  void on_context_state();
  void ask_for_devices();
  /// Each source the server lists, then the end of the list (eol), on the loop thread.
  void heard_source(const pa_source_info* info, int eol);
  /// The devices as last heard; null while there is no connection. Loop locked.
  const Devices* devices();
  /// A ready connection for a stream, waiting a bounded time for one. Loop locked.
  Result<void> connect();
  void disconnect();
  template <class Done>
  bool wait_for(Done done, int milliseconds);
  bool finish(pa_operation* op);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;
  std::optional<Devices> devices_;
  Devices heard_;              // the listing on its way
  bool listed_once_ = false;   // a first listing ended, or the first connection failed
  bool waited_for_list_ = false;
};

}  // namespace dunra
