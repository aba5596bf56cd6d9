#include "pipeline/soniox_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/app.h"
#include "fakes/fake_live_server.h"
#include "fakes/fake_shell.h"
#include "fakes/fake_clock.h"
#include "fakes/test_certificates.h"
#include "pipeline/pipeline_test_env.h"
#include "support/extra_ca.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;

constexpr const char* kFinished = R"({"tokens":[{"text":" konec","is_final":true}],"finished":true})";

std::string tokens(const std::string& final_text, const std::string& partial) {
  return nlohmann::json{{"tokens",
                         {{{"text", final_text}, {"is_final", true}}, {{"text", partial}, {"is_final", false}}}}}
      .dump();
}

std::string le_bytes(const std::vector<std::int16_t>& samples) {
  std::string out;
  for (std::int16_t s : samples) {
    out += static_cast<char>(static_cast<std::uint16_t>(s) & 0xff);
    out += static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
  }
  return out;
}

LiveConnectionScript connection(const std::function<void(LiveConnectionScript&)>& set) {
  LiveConnectionScript script;
  set(script);
  return script;
}

// A connection that answers the end of the audio with the last words and `finished`.
LiveConnectionScript finishing() {
  return connection([](auto& s) { s.on_end = {{kFinished}}; });
}

bool eventually(const std::function<bool()>& done) {
  for (auto give_up = std::chrono::steady_clock::now() + 10s; !done();) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct LiveStream : ::testing::Test {
  PrivateDataDir data;
  TempDir dir;
  TestCertificates certificates = make_test_certificates(dir.path());
  FakeLiveServer server{certificates};
  FakeShell shell;
  FakeClock clock;
  App app;
  Config settings;
  SonioxLink link{server.base_url() + "/transcribe-websocket"};
  Sender<SampleBlock> mic;
  Receiver<SampleBlock> mic_rx;
  std::vector<std::int16_t> all_samples;
  std::future<Result<std::string>> session;

  LiveStream() {
    set_extra_ca_file(certificates.ca_file.string());
    app.shell = &shell;
    app.clock = &clock;
    clock.hold_time_below(50ms);  // the session's polls; its back-offs still move the time
    settings.soniox_key = "key-1";
    settings.language = "cs";
    std::tie(mic, mic_rx) = make_channel<SampleBlock>();
  }
  ~LiveStream() override {
    if (session.valid()) outcome();
    set_extra_ca_file("");
  }

  void start(std::uint32_t rate = 16000) {
    session = std::async(std::launch::async, [this, rate] {
      return stream_to_soniox(app, settings, CaptureFormat{1, rate, SampleKind::F32}, mic_rx, all_samples, link);
    });
  }
  bool running() { return session.wait_for(0s) == std::future_status::timeout; }
  /// The session's result; a session that does not end is ended by its channel and the clock.
  Result<std::string> outcome() {
    if (session.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the session did not end";
      mic.reset();
      clock.advance(1h);
    }
    return session.get();
  }
  std::vector<nlohmann::ordered_json> partials() {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : shell.events())
      if (e.name == "dunra://partial") out.push_back(e.payload);
    return out;
  }
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const auto& e : shell.events())
      if (e.name == "dunra://state") out.push_back(e.payload.get<std::string>());
    return out;
  }
  /// Sends a reply and waits until the session has handled it.
  bool reply(const std::string& text) {
    std::size_t before = partials().size();
    server.send({text});
    return eventually([&] { return partials().size() > before; });
  }
  bool connections_hold(const std::function<bool(const std::vector<LiveConnectionRecord>&)>& done) {
    return server.wait_until(done);
  }
};

TEST_F(LiveStream, SendsTheKeyTheStartMessageAndTheAudioInChunks) {
  server.script({finishing()});
  std::vector<std::int16_t> spoken;
  for (int i = 0; i < 4000; ++i) spoken.push_back(static_cast<std::int16_t>(i * 37 - 30000));
  mic.send(SampleBlock(spoken.begin(), spoken.begin() + 1000));
  mic.send(SampleBlock(spoken.begin() + 1000, spoken.begin() + 3000));
  mic.send(SampleBlock(spoken.begin() + 3000, spoken.end()));
  mic.reset();
  start(16000);
  EXPECT_EQ(outcome(), std::string(" konec"));

  auto connections = server.connections();
  ASSERT_EQ(connections.size(), 1u);
  const auto& c = connections[0];
  EXPECT_EQ(c.target, "/transcribe-websocket");
  EXPECT_EQ(c.authorization, "Bearer key-1");
  EXPECT_EQ(c.start_message(), R"({"api_key":"key-1","audio_format":"pcm_s16le","enable_endpoint_detection":true,)"
                               R"("language_hints":["cs"],"model":"stt-rt-v4","num_channels":1,"sample_rate":16000})");
  std::vector<std::size_t> sizes;
  std::string audio;
  for (const auto& frame : c.audio()) {
    sizes.push_back(frame.size());
    audio += frame;
  }
  EXPECT_THAT(sizes, ElementsAre(3840, 3840, 320));
  EXPECT_EQ(audio, le_bytes(spoken));
  ASSERT_EQ(c.frames.size(), 5u);
  EXPECT_FALSE(c.frames.back().binary);
  EXPECT_EQ(c.frames.back().data, "");
  EXPECT_EQ(c.pings, 1u);
  EXPECT_EQ(all_samples, spoken);
  EXPECT_EQ(partials(), std::vector<nlohmann::ordered_json>{nlohmann::ordered_json::parse(R"({"final":" konec","partial":""})")});
}

TEST_F(LiveStream, FlushesEverySixtyMillisecondsAndPingsEveryTenSeconds) {
  server.script({finishing()});
  mic.send(SampleBlock(100, 5));
  start();
  // The first ping comes right after the first tick, and the queued samples are taken next.
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].pings == 1; }));
  clock.advance(60ms);
  ASSERT_TRUE(connections_hold([](auto& c) { return c[0].audio().size() == 1; }));
  EXPECT_EQ(server.connections()[0].audio()[0], le_bytes(std::vector<std::int16_t>(100, 5)));
  clock.advance(10s);
  ASSERT_TRUE(connections_hold([](auto& c) { return c[0].pings == 2; }));
  mic.reset();
  EXPECT_EQ(outcome(), std::string(" konec"));
  EXPECT_EQ(server.connections()[0].pings, 2u);
}

TEST_F(LiveStream, RepliesMakeTheFinalAndThePartialText) {
  start();
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].upgraded; }));
  ASSERT_TRUE(reply(tokens("Dobrý", " de")));
  server.send({"{\"tokens\":[{\"text\":\" den\xff\",\"is_final\":true},{\"text\":\"<end>\",\"is_final\":true}]}", true});
  ASSERT_TRUE(eventually([&] { return partials().size() == 2; }));
  server.send({R"({"tokens":[],"tokens":[]})"});  // unreadable: no event
  ASSERT_TRUE(reply(R"({"tokens":[{"text":"<fin>"},{"text":"<END>"},{"text":" <end>"}],"error_code":null,"error_message":"x"})"));
  server.send({R"({"tokens":[{"text":"!","is_final":true}],"finished":true})"});
  EXPECT_EQ(outcome(), std::string("Dobrý den\xEF\xBF\xBD!"));
  EXPECT_EQ(partials(), (std::vector<nlohmann::ordered_json>{
                            {{"final", "Dobrý"}, {"partial", " de"}},
                            {{"final", "Dobrý den\xEF\xBF\xBD"}, {"partial", ""}},
                            {{"final", "Dobrý den\xEF\xBF\xBD"}, {"partial", "<END> <end>"}},
                            {{"final", "Dobrý den\xEF\xBF\xBD!"}, {"partial", ""}},
                        }));
}

TEST_F(LiveStream, AnErrorReplyEndsWithItsClassAndTheWholeRecordingIsStillTaken) {
  server.script({connection([](auto& s) {
    s.after_frames = {{1, {tokens("Ahoj", "")}}, {2, {R"({"error_code":402,"error_message":"Top up"})"}}};
  })});
  start();
  mic.send(SampleBlock(1920 * 2, 1));
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].audio().size() == 2; }));
  mic.send(SampleBlock(1000, 2));
  ASSERT_TRUE(eventually([&] { return partials().size() == 1; }));
  EXPECT_TRUE(running()) << "the recording goes on";
  mic.send(SampleBlock(500, 3));
  mic.reset();
  EXPECT_EQ(outcome(), Result<std::string>(fail("ASRCODE:billing: Soniox 402: Top up")));
  EXPECT_EQ(all_samples.size(), 1920u * 2 + 1000 + 500);
  EXPECT_EQ(all_samples.back(), 3);
}

TEST_F(LiveStream, GivesUpAfterSixReconnectsWithAGrowingBackoff) {
  server.script({connection([](auto& s) { s.refuse = 503; })});
  mic.send(SampleBlock(800, 1));
  mic.reset();
  start();
  auto result = outcome();
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(), ::testing::StartsWith("ASRCODE:net: connect selhal po 7 pokusech: "));
  EXPECT_THAT(result.error(), ::testing::HasSubstr("503"));
  EXPECT_THAT(clock.sleeps(), ElementsAre(200ms, 400ms, 800ms, 1600ms, 3000ms, 3000ms));
  EXPECT_EQ(states(), std::vector<std::string>(6, "reconnect"));
  auto connections = server.connections();
  ASSERT_EQ(connections.size(), 7u);
  for (const auto& c : connections) EXPECT_EQ(c.authorization, "Bearer key-1");
  int failures = 0;
  for (const auto& line : data.log_lines()) failures += line.starts_with("WS connect failed: ");
  EXPECT_EQ(failures, 7);
  EXPECT_EQ(all_samples.size(), 800u);
}

TEST_F(LiveStream, ALostConnectionIsSetUpAgainWithTheSameStartMessage) {
  server.script({connection([](auto& s) { s.drop_after_frames = 1; }), finishing()});
  start();
  mic.send(SampleBlock(1920, 1));
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 2 && c[1].upgraded; }));
  mic.send(SampleBlock(1920, 2));
  mic.reset();
  EXPECT_EQ(outcome(), std::string(" konec"));
  auto connections = server.connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[1].start_message(), connections[0].start_message());
  EXPECT_EQ(connections[1].authorization, "Bearer key-1");
  EXPECT_TRUE(connections[1].ended());
  EXPECT_EQ(states(), (std::vector<std::string>{"reconnect", "recording"}));
  EXPECT_THAT(clock.sleeps(), ElementsAre(200ms));
  EXPECT_THAT(data.log_lines(), Contains("WS reconnect #1 (backoff)"));
  EXPECT_EQ(all_samples.size(), 3840u);
}

TEST_F(LiveStream, AServerThatStopsReadingIsALostConnection) {
  // Wall-clock time: long enough that the second, reading connection never hits it on a busy machine.
  link.send_timeout = 1s;
  server.script({connection([](auto& s) { s.stop_reading = true; }), finishing()});
  start();
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].upgraded; }));
  // More than the socket buffers hold.
  for (int i = 0; i < 32; ++i) mic.send(SampleBlock(1 << 17, static_cast<std::int16_t>(i)));
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 2 && c[1].upgraded; }));
  mic.reset();
  EXPECT_EQ(outcome(), std::string(" konec"));
  EXPECT_EQ(states(), (std::vector<std::string>{"reconnect", "recording"}));
  EXPECT_EQ(all_samples.size(), 32u << 17);
}

TEST_F(LiveStream, TheDrainWaits700MillisecondsThen230AfterEachReply) {
  start();
  mic.reset();  // the recording ends before its first sample
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].ended(); }));
  clock.advance(699ms);
  ASSERT_TRUE(reply(tokens("", " ahoj")));  // still waiting: handled
  clock.advance(229ms);
  ASSERT_TRUE(reply(tokens("Ahoj", " sv")));  // faster than the deadline: still waiting
  clock.advance(229ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(running());
  clock.advance(1ms);
  EXPECT_EQ(outcome(), std::string("Ahoj sv"));
}

TEST_F(LiveStream, AtTheDeadlineAPartialThatEndsTheFinalTextIsNotAddedAgain) {
  start();
  mic.reset();
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].ended(); }));
  ASSERT_TRUE(reply(tokens("Ahoj sv \t", "  sv ")));
  clock.advance(230ms);
  EXPECT_EQ(outcome(), std::string("Ahoj sv \t"));
}

TEST_F(LiveStream, TheDrainEndsTenSecondsAfterTheAudioWhateverComes) {
  start();
  mic.reset();
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].ended(); }));
  // Replies 200 ms apart would keep it waiting; at 10 s it ends.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(reply(tokens("", "a"))) << i;
    clock.advance(200ms);
  }
  EXPECT_EQ(outcome(), std::string("a"));
}

}  // namespace
}  // namespace dunra

namespace dunra {
namespace {

TEST_F(LiveStream, AnUpgradeRefusedWith401Or403EndsAtOnceAsAuth) {
  for (unsigned status : {401u, 403u}) {
    SCOPED_TRACE(status);
    server.script({connection([status](auto& s) { s.refuse = status; })});
    std::size_t before = server.connections().size();
    std::tie(mic, mic_rx) = make_channel<SampleBlock>();
    all_samples.clear();
    shell.clear();
    mic.send(SampleBlock(8000, 1));
    mic.reset();
    start();
    auto result = outcome();
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), ::testing::StartsWith("ASRCODE:auth: Soniox odmítl klíč: "));
    EXPECT_THAT(result.error(), ::testing::HasSubstr("HTTP " + std::to_string(status)));
    EXPECT_EQ(server.connections().size(), before + 1) << "no reconnect";
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(all_samples.size(), 8000u) << "the recording is kept for the upload";
  }
}

TEST_F(LiveStream, AServiceThatNeverRepliesToAudioFailsAsServer) {
  struct Case {
    const char* name;
    std::size_t samples;  // at 16 kHz: 4800 are 0.3 s
    std::vector<LiveReply> on_start;
    Result<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no reply to 0.3 s", 4800, {}, fail("ASRCODE:server: Soniox na 4800 vzorků zvuku neodpověděl")},
      {"no reply to less", 4799, {}, std::string()},
      {"a reply without words", 4800, {{R"({"tokens":[]})"}}, std::string()},
      {"an unreadable reply", 4800, {{"not json"}}, std::string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script({connection([&](auto& s) { s.on_start = c.on_start; })});
    std::size_t n = server.connections().size() + 1;
    std::tie(mic, mic_rx) = make_channel<SampleBlock>();
    mic.send(SampleBlock(c.samples, 100));
    mic.reset();
    start();
    ASSERT_TRUE(connections_hold([n](auto& cs) { return cs.size() == n && cs.back().ended(); }));
    // The reply came long before the end of the audio; the drain then ends 700 ms after it.
    std::this_thread::sleep_for(100ms);
    clock.advance(700ms);
    EXPECT_EQ(outcome(), c.expected);
  }
}

// TLS accepted, the upgrade never answered: once the key is released the session gives up
// within a few seconds instead of waiting out every try, with the whole recording kept.
TEST_F(LiveStream, AServerThatNeverAnswersTheUpgradeIsGivenUpSoonAfterTheRelease) {
  server.script({connection([](auto& s) { s.never_upgrade = true; })});
  start();
  mic.send(SampleBlock(16000, 1));
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && !c[0].target.empty(); }));
  mic.reset();
  const auto released = std::chrono::steady_clock::now();
  auto result = outcome();
  EXPECT_LT(std::chrono::steady_clock::now() - released, 5s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "ASRCODE:net: spojení nenavázáno do 3 s po puštění klávesy");
  EXPECT_EQ(server.connections().size(), 1u);
  EXPECT_EQ(all_samples.size(), 16000u);
}

// One reply, then silence while three seconds of speech go out: no silent part of the text.
TEST_F(LiveStream, AServerThatStopsAnsweringWhileTheAudioGoesOutFailsAsServer) {
  server.script({connection([](auto& s) { s.after_frames = {{1, {tokens("Ahoj", " jak")}}}; })});
  start();
  mic.send(SampleBlock(1920, 1));
  ASSERT_TRUE(eventually([&] { return partials().size() == 1; }));
  mic.send(SampleBlock(3 * 16000, 2));
  mic.reset();
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].ended(); }));
  std::this_thread::sleep_for(100ms);
  clock.advance(700ms);
  auto result = outcome();
  ASSERT_FALSE(result) << *result;
  EXPECT_THAT(result.error(), ::testing::StartsWith("ASRCODE:server: Soniox přestal odpovídat"));
  EXPECT_EQ(all_samples.size(), 1920u + 3 * 16000) << "the whole recording is kept for the upload";
}

// A key refused when a lost connection is set up again: the confirmed text is kept, the refusal shown.
TEST_F(LiveStream, AKeyRefusedOnAReconnectKeepsTheConfirmedText) {
  server.script({connection([](auto& s) {
                   s.after_frames = {{1, {tokens("Dobrý den", " a")}}};
                   s.drop_after_frames = 2;
                 }),
                 connection([](auto& s) { s.refuse = 401; })});
  start();
  mic.send(SampleBlock(1920, 1));
  ASSERT_TRUE(eventually([&] { return partials().size() == 1; }));
  mic.send(SampleBlock(1920 * 2, 2));
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 2; }));
  mic.reset();
  EXPECT_EQ(outcome(), std::string("Dobrý den"));
  bool shown = false;
  for (const auto& e : shell.events()) shown |= e.name == "dunra://error" && e.payload == "auth";
  EXPECT_TRUE(shown);
  EXPECT_EQ(server.connections().size(), 2u) << "no reconnect after the refusal";
}

// Every connection comes up and is broken at once: the reconnects of the whole dictation run out.
TEST_F(LiveStream, AServerThatBreaksEveryConnectionRunsOutOfReconnects) {
  server.script({connection([](auto& s) { s.drop_after_frames = 1; })});
  start();
  for (int i = 0; i < 500 && running(); ++i) {
    mic.send(SampleBlock(1920, static_cast<std::int16_t>(i)));
    std::this_thread::sleep_for(20ms);
  }
  mic.reset();
  auto result = outcome();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "ASRCODE:net: spojení padlo, reconnect vyčerpán");
  EXPECT_EQ(server.connections().size(), WS_MAX_RECONNECTS + 1);
}

TEST_F(LiveStream, ABadFrameIsLoggedAsItselfAndTheConnectionSetUpAgain) {
  server.script({LiveConnectionScript{}, finishing()});
  start();
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 1 && c[0].upgraded; }));
  server.send({"\xff\xfe"});
  ASSERT_TRUE(connections_hold([](auto& c) { return c.size() == 2 && c[1].upgraded; }));
  mic.reset();
  EXPECT_EQ(outcome(), std::string(" konec"));
  auto lines = data.log_lines();
  auto read_error = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("WS read error: "); });
  ASSERT_NE(read_error, lines.end());
  EXPECT_THAT(*read_error, ::testing::HasSubstr("not valid utf8"));
  EXPECT_THAT(lines, Contains("WS reconnect #1 (backoff)"));
}

}  // namespace
}  // namespace dunra
