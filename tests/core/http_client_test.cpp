#include "core/http_client.h"

#include <gtest/gtest.h>

#include "fakes/fake_http_server.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

TEST(ServiceAddress, RemovesEveryTrailingSlash) {
  EXPECT_EQ(service_base("https://api.dunra.app//"), "https://api.dunra.app");
  EXPECT_EQ(service_base("https://api.dunra.app"), "https://api.dunra.app");
  EXPECT_EQ(service_base("///"), "");
  EXPECT_EQ(service_address("https://api.dunra.app//", "/api/dunra/cleanup"), "https://api.dunra.app/api/dunra/cleanup");
}

TEST(ServiceAddress, PlainHttpOnlyToLoopbackHosts) {
  const std::string allowed[] = {
      "https://api.dunra.app", "HTTPS://api.dunra.app/", "https://api.dunra.app/base",
      "http://127.0.0.1:8080/", "http://127.9.8.7",      "http://localhost:3000",
      "http://LocalHost",       "http://[::1]:9/",       "http://127.0.0.1?x",
  };
  for (const auto& base : allowed) EXPECT_TRUE(service_address(base, "/api/x")) << base;

  const std::string refused[] = {
      "http://api.dunra.app",       "http://127.0.0.1@evil.example", "http://127.0.0.1:80@evil.example",
      "http://127.0.0.1.evil.example", "http://localhost.evil.example", "http://128.0.0.1",
      "http://127.0.0.256",         "http://127.0.0",                "http://[::2]",
      "http://[::1",                "http://localhost:80x",          "http://",
      "https://",                   "ftp://api.dunra.app",           "api.dunra.app",
      "",                           " https://api.dunra.app",
  };
  for (const auto& base : refused) {
    auto address = service_address(base, "/api/x");
    ASSERT_FALSE(address) << base;
    EXPECT_EQ(address.error(), "Adresa služby musí začínat https://");
  }
}

TEST(ServiceClients, CarryTheUserAgentAndTheirTimeouts) {
  auto account = build_http_client();
  ASSERT_TRUE(account);
  EXPECT_EQ(account->settings().total_timeout, 20s);
  EXPECT_FALSE(account->settings().connect_timeout);
  auto dictation = build_dictation_client(kTranscribeTimeout);
  ASSERT_TRUE(dictation);
  EXPECT_EQ(dictation->settings().connect_timeout, 8s);
  EXPECT_EQ(dictation->settings().total_timeout, 60s);

  FakeHttpServer server;
  server.on("/api/stats", FakeHttpReply::json(200, "{}"));
  ASSERT_TRUE(account->send(http::Request::get(server.base_url() + "/api/stats")));
  EXPECT_EQ(server.requests().at(0).header("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Dunra/0.1");
}

}  // namespace
}  // namespace dunra
