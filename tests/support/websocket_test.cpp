#include "support/websocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fakes/fake_live_server.h"
#include "fakes/test_certificates.h"
#include "support/extra_ca.h"
#include "test_env.h"

namespace dunra::ws {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct WebSocketClient : ::testing::Test {
  TempDir dir;
  TestCertificates certificates = make_test_certificates(dir.path());
  FakeLiveServer server{certificates};
  std::string port = server.base_url().substr(server.base_url().rfind(':') + 1);
  ~WebSocketClient() override { set_extra_ca_file(""); }
};

TEST_F(WebSocketClient, TrustsTheExtraCaOnlyForTheNameInTheCertificate) {
  auto untrusted = Connection::open(server.base_url() + "/x", {});
  ASSERT_FALSE(untrusted);
  EXPECT_THAT(untrusted.error().text, HasSubstr("certificate verify failed"));
  EXPECT_EQ(untrusted.error().status, 0);

  set_extra_ca_file(certificates.ca_file.string());
  // The certificate names 127.0.0.1 only.
  auto wrong_name = Connection::open("wss://localhost:" + port + "/x", {});
  ASSERT_FALSE(wrong_name);
  EXPECT_THAT(wrong_name.error().text, HasSubstr("certificate verify failed"));

  Options options;
  options.headers = {{"Authorization", "Bearer k"}};
  auto opened = Connection::open(server.base_url() + "/x?y=1", options);
  ASSERT_TRUE(opened) << opened.error().text;
  ASSERT_TRUE(opened->send_text("start"));
  ASSERT_TRUE(opened->send_binary(std::string("\0\1", 2)));
  ASSERT_TRUE(opened->send_ping());
  ASSERT_TRUE(server.wait_until([](auto& c) { return c.size() == 3 && c[2].frames.size() == 2 && c[2].pings == 1; }));
  auto record = server.connections()[2];
  EXPECT_EQ(record.target, "/x?y=1");
  EXPECT_EQ(record.authorization, "Bearer k");
  EXPECT_FALSE(record.frames[0].binary);
  EXPECT_EQ(record.frames[0].data, "start");
  EXPECT_TRUE(record.frames[1].binary);
  EXPECT_EQ(record.frames[1].data, std::string("\0\1", 2));

  EXPECT_FALSE(opened->wait_for_message(10ms));
  EXPECT_EQ(opened->receive().kind, Incoming::Kind::Nothing);
  server.send({"reply", true});
  ASSERT_TRUE(opened->wait_for_message(10s));
  Incoming incoming = opened->receive();
  EXPECT_EQ(incoming.kind, Incoming::Kind::Binary);
  EXPECT_EQ(incoming.data, "reply");

  // Connections share what they trust; a later change still holds for the next one.
  set_extra_ca_file("");
  EXPECT_FALSE(Connection::open(server.base_url() + "/x", {}));
}

TEST_F(WebSocketClient, RefusedUpgradesBadAddressesAndHeadersFail) {
  set_extra_ca_file(certificates.ca_file.string());
  for (unsigned status : {401u, 403u, 503u}) {
    LiveConnectionScript refuse;
    refuse.refuse = status;
    server.script({refuse});
    auto refused = Connection::open(server.base_url() + "/x", {});
    ASSERT_FALSE(refused) << status;
    EXPECT_THAT(refused.error().text, HasSubstr("HTTP " + std::to_string(status)));
    EXPECT_EQ(refused.error().status, static_cast<int>(status));
  }

  for (const char* address : {"ws://127.0.0.1/x", "wss://", "wss://127.0.0.1:x/", "wss://u@127.0.0.1/"}) {
    EXPECT_FALSE(Connection::open(address, {})) << address;
  }
  Options injected;
  injected.headers = {{"Authorization", "Bearer k\r\nX-Other: 1"}};
  EXPECT_FALSE(Connection::open(server.base_url() + "/x", injected));
}

TEST_F(WebSocketClient, OpeningIsBounded) {
  // A listener that accepts but never answers the TLS handshake.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  Options options;
  options.connect_timeout = 200ms;
  auto opened = Connection::open("wss://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", options);
  close(listener);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text, "connect timed out");
  EXPECT_EQ(opened.error().status, 0);
}

TEST_F(WebSocketClient, AFrameThatFailsTheConnectionIsTheErrorNotTheTeardownAfterIt) {
  set_extra_ca_file(certificates.ca_file.string());
  const std::pair<LiveReply, const char*> cases[] = {
      {{"\xff\xfe not UTF-8", false}, "not valid utf8"},
      {{std::string(17u << 20, 'x'), true}, "exceeded the locally configured limit"},
  };
  std::size_t connections = 0;
  for (const auto& [frame, error] : cases) {
    auto opened = Connection::open(server.base_url() + "/x", {});
    ASSERT_TRUE(opened) << opened.error().text;
    ++connections;
    ASSERT_TRUE(server.wait_until([&](auto& c) { return c.size() == connections && c.back().upgraded; }));
    server.send(frame);
    ASSERT_TRUE(opened->wait_for_message(10s)) << error;
    Incoming incoming = opened->receive();
    EXPECT_EQ(incoming.kind, Incoming::Kind::Error) << error;
    EXPECT_THAT(incoming.data, HasSubstr(error));
    EXPECT_THAT(incoming.data, ::testing::Not(HasSubstr("close notify")));
  }
}

}  // namespace
}  // namespace dunra::ws
