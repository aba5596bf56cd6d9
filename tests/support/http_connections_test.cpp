// The connections every request shares: kept alive between requests and clients, opened ahead
// by a warm-up, and still bound by each request's own limits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/closed_port.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_certificates.h"
#include "support/http.h"
#include "test_env.h"

namespace dunra::http {
namespace {

using namespace std::chrono_literals;

Client client_with(std::chrono::milliseconds total) { return *Client::make({"dunra-test", 2s, total}); }

TEST(SharedConnections, RequestsInARowToOneHostUseOneConnection) {
  TempDir dir;
  auto certificates = make_test_certificates(dir.path());
  TrustedCa trusted(certificates.ca_file);
  FakeHttpServer plain;
  FakeHttpServer tls(certificates);
  for (FakeHttpServer* server : {&plain, &tls}) {
    server->on("/a", FakeHttpReply::json(200, R"({"a":1})"));
    server->on("/b", FakeHttpReply::json(200, R"({"b":2})"));
    // Two clients with their own settings, as the upload and the cleanup are, and a thread of
    // its own for the second, as the dictation's calls run on the runtime's threads.
    auto first = client_with(10s).send(Request::post(server->base_url() + "/a").json({{"x", 1}}));
    ASSERT_TRUE(first) << first.error().text;
    Outcome<Response> second;
    std::thread([&] { second = client_with(5s).send(Request::post(server->base_url() + "/b").json({{"y", 2}})); }).join();
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(second->body, R"({"b":2})");
    EXPECT_EQ(server->requests().size(), 2u) << server->base_url();
    EXPECT_EQ(server->connections(), 1u) << server->base_url();
  }
}

// A kept connection that the server closed after its idle time is left for a new one.
TEST(SharedConnections, AConnectionTheServerClosedIsReplaced) {
  FakeHttpServer server;  // closes a connection idle for a second
  server.on("/a", FakeHttpReply::json(200, "{}"));
  ASSERT_TRUE(client_with(10s).send(Request::get(server.base_url() + "/a")));
  std::this_thread::sleep_for(1500ms);
  auto again = client_with(10s).send(Request::get(server.base_url() + "/a"));
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.connections(), 2u);
}

// The whole-request time-out of a call holds on a connection an earlier call left open; the
// next call does not get the connection that broke off.
TEST(SharedConnections, EachRequestKeepsItsOwnTimeOutOnAKeptConnection) {
  FakeHttpServer server;
  server.on("/quick", FakeHttpReply::json(200, "{}"));
  server.on("/stuck", FakeHttpReply::hang());
  ASSERT_TRUE(client_with(10s).send(Request::post(server.base_url() + "/quick")));

  auto stuck = client_with(300ms).send(Request::post(server.base_url() + "/stuck"));
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().kind, ErrorKind::Timeout) << stuck.error().text;
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.connections(), 1u);  // the stuck call went over the kept connection

  auto after = client_with(10s).send(Request::post(server.base_url() + "/quick"));
  ASSERT_TRUE(after) << after.error().text;
  EXPECT_EQ(server.connections(), 2u);
}

TEST(SharedConnections, AFailedWarmUpLeavesTheRequestToConnectItself) {
  TempDir dir;
  auto certificates = make_test_certificates(dir.path());
  FakeHttpServer server(certificates);
  server.on("/a", FakeHttpReply::json(200, "{}"));
  auto client = client_with(10s);

  struct Case {
    std::string url;
    ErrorKind kind;
  } failures[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port()), ErrorKind::Connect},
      {server.base_url(), ErrorKind::Connect},  // its certificate not trusted yet
  };
  for (const auto& c : failures) {
    auto warmed = client.warm_up(c.url);
    ASSERT_FALSE(warmed) << c.url;
    EXPECT_EQ(warmed.error().kind, c.kind) << warmed.error().text;
  }

  TrustedCa trusted(certificates.ca_file);
  auto reply = client.send(Request::post(server.base_url() + "/a"));
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(server.requests().size(), 1u);
}

// The fake service speaks HTTP/1.1 only: a warm-up sends nothing there, and once a request has
// shown the version it leaves the kept connection to the next request.
TEST(SharedConnections, AWarmUpSendsNoRequestAndKeepsTheKeptConnection) {
  FakeHttpServer server;
  server.on("/a", FakeHttpReply::json(200, "{}"));
  auto client = client_with(10s);

  auto warmed = client.warm_up(server.base_url() + "/a");
  ASSERT_TRUE(warmed) << warmed.error().text;
  EXPECT_TRUE(server.requests().empty());

  ASSERT_TRUE(client.send(Request::get(server.base_url() + "/a")));
  ASSERT_TRUE(client.warm_up(server.base_url() + "/a"));
  ASSERT_TRUE(client.send(Request::get(server.base_url() + "/a")));
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.connections(), 1u);
}

}  // namespace
}  // namespace dunra::http
