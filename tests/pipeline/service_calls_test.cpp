#include "pipeline/service_calls.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/device_cell.h"
#include "core/device_headers.h"
#include "fakes/fake_http_server.h"
#include "pipeline/cleanup.h"
#include "pipeline/upload_recognition.h"
#include "test_env.h"

namespace dunra {

struct ServiceCalls : ::testing::Test {
  FakeHttpServer server;
  ScopedEnv computername{"COMPUTERNAME", std::nullopt};
  ScopedEnv hostname{"HOSTNAME", "box"};
  Config settings;
  ServiceCalls() {
    // With a device id set, a call that must not carry the device headers can be caught adding them.
    set_device_id("0123456789abcdef0123456789abcdef");
    settings.backend_url = server.base_url() + "//";
    settings.auth_token = "tok";
  }
};

TEST_F(ServiceCalls, DeviceHeadersGoWithTranscribeCleanupAndTheKeyRequestOnly) {
  auto device = add_device_headers(http::Request{}).headers;
  ASSERT_EQ(device.size(), 3u);
  device[1].second = device_label();  // the fake server hands header values over decoded
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, R"({"text":"a"})"));
  server.on("/api/dunra/cleanup", FakeHttpReply::json(200, R"({"text":"a"})"));
  server.on("/api/dunra/ephemeral", FakeHttpReply::json(200, R"({"api_key":"k"})"));
  server.on("/api/dunra/command", FakeHttpReply::json(200, R"({"text":"a"})"));
  App app;
  ASSERT_TRUE(transcribe_service("RIFF", settings.backend_url, "cs", "tok", "", 0));
  (void)cleanup_text(app, settings, {}, "jedna dva tři čtyři");
  ASSERT_TRUE(ServiceEphemeralKeys().issue(settings));
  ASSERT_TRUE(ServiceCommand().rewrite(settings, "a", "b"));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& r : requests) {
    bool carries = r.path != "/api/dunra/command";
    for (const auto& [name, value] : device) {
      if (carries) EXPECT_EQ(r.header(name), value) << r.path << " " << name;
      else EXPECT_EQ(r.header(name), std::nullopt) << r.path << " " << name;
    }
  }
}

TEST_F(ServiceCalls, CommandPostsSelectionAndInstructionAndTakesTheReplyTextOfAnyStatus) {
  server.on("/api/dunra/command", FakeHttpReply::json(500, R"({"text":" Hi ","message":"x"})"));
  EXPECT_EQ(ServiceCommand().rewrite(settings, "Ahoj", "přelož"), " Hi ");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.body, R"({"instruction":"přelož","text":"Ahoj"})");
  EXPECT_EQ(r.header("content-type"), "application/json");
  EXPECT_EQ(r.header("authorization"), "Bearer tok");
  EXPECT_EQ(r.header("user-agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Dunra/0.1");
  EXPECT_FALSE(r.header("x-dunra-device-id"));
}

TEST_F(ServiceCalls, CommandWithoutTokenSendsNoAuthorization) {
  settings.auth_token = "  ";
  server.on("/api/dunra/command", FakeHttpReply::json(200, R"({"text":"ok"})"));
  EXPECT_EQ(ServiceCommand().rewrite(settings, "a", "b"), "ok");
  EXPECT_FALSE(server.requests().at(0).header("authorization"));
}

TEST_F(ServiceCalls, CommandFailsWithoutATextToPaste) {
  for (auto reply : {FakeHttpReply::json(200, R"({"message":"no"})"), FakeHttpReply::text(502, "<html>"),
                     FakeHttpReply::json(200, R"({"text":7})"), FakeHttpReply::close()}) {
    server.on("/api/dunra/command", reply);
    EXPECT_FALSE(ServiceCommand().rewrite(settings, "a", "b")) << reply.body;
  }
}

TEST_F(ServiceCalls, EphemeralKeyFromATwoHundredReply) {
  server.on("/api/dunra/ephemeral", FakeHttpReply::json(201, R"({"api_key":"k-1"})"));
  EXPECT_EQ(ServiceEphemeralKeys().issue(settings), "k-1");
  auto r = server.requests().at(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/dunra/ephemeral");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.header("authorization"), "Bearer tok");

  server.on("/api/dunra/ephemeral", FakeHttpReply::json(200, R"({"api_key":5})"));
  EXPECT_EQ(ServiceEphemeralKeys().issue(settings), "");
}

TEST_F(ServiceCalls, EphemeralKeyErrors) {
  server.on("/api/dunra/ephemeral", FakeHttpReply::json(401, R"({"message":"bad token"})"));
  EXPECT_EQ(ServiceEphemeralKeys().issue(settings).error(), "ephemeral HTTP 401 Unauthorized: bad token");
  server.on("/api/dunra/ephemeral", FakeHttpReply::json(503, R"({"message":1})"));
  EXPECT_EQ(ServiceEphemeralKeys().issue(settings).error(), "ephemeral HTTP 503 Service Unavailable: ");
  server.on("/api/dunra/ephemeral", FakeHttpReply::text(200, "not json"));
  EXPECT_FALSE(ServiceEphemeralKeys().issue(settings));
  settings.backend_url = "http://example.invalid";
  EXPECT_FALSE(ServiceEphemeralKeys().issue(settings));
}

}  // namespace dunra
