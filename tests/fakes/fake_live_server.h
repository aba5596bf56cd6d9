#pragma once
// A loopback live-recognition server for tests: secure websockets on 127.0.0.1 with the server
// certificate of a CA made at test time. It records each connection (the upgrade request, every
// frame in order, the pings) and answers as scripted per connection: replies when the start
// message, a given audio frame or the end of the audio arrives, an upgrade refused with a given
// status, a drop after N audio frames, or a server that stops reading. The test can also send a
// reply at any moment. Any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/test_certificates.h"

namespace dunra {

struct LiveReply {
  std::string data;
  bool binary = false;
};

struct LiveConnectionScript {
  unsigned refuse = 0;                            // the upgrade is answered with this HTTP status
  bool never_upgrade = false;                     // the upgrade request is read and never answered
  std::optional<std::size_t> drop_after_frames;  // the connection is cut after this many audio frames
  bool stop_reading = false;                      // nothing is read after the start message
  std::vector<LiveReply> on_start;                // sent when the start message arrives
  std::vector<std::pair<std::size_t, LiveReply>> after_frames;  // sent after the n-th audio frame
  std::vector<LiveReply> on_end;                  // sent when the empty text (end of audio) arrives
};

struct LiveFrame {
  bool binary = false;
  std::string data;
};

struct LiveConnectionRecord {
  std::string target;
  std::optional<std::string> authorization;
  bool upgraded = false;
  std::vector<LiveFrame> frames;  // in the order received
  std::size_t pings = 0;

  /// The first text frame.
  std::optional<std::string> start_message() const;
  /// The binary frames, each whole.
  std::vector<std::string> audio() const;
  /// The empty text frame arrived.
  bool ended() const;
};

class FakeLiveServer {
 public:
  explicit FakeLiveServer(const TestCertificates& tls);
  ~FakeLiveServer();
  FakeLiveServer(const FakeLiveServer&) = delete;
  FakeLiveServer& operator=(const FakeLiveServer&) = delete;

  /// "wss://127.0.0.1:<port>"
  std::string base_url() const;

  /// Connections follow these scripts in turn; the last one repeats. By default every
  /// connection is accepted and gets no reply.
  void script(std::vector<LiveConnectionScript> scripts);
  /// Sends `reply` on the newest connection now.
  void send(LiveReply reply);

  std::vector<LiveConnectionRecord> connections() const;
  /// Waits (at most `timeout`) until `done` holds for the records; false on time-out.
  bool wait_until(const std::function<bool(const std::vector<LiveConnectionRecord>&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace dunra
