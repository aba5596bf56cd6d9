// The streaming download against a loopback HTTPS server with a CA made at test time.
#include "support/http_download.h"

#include <gtest/gtest.h>

#include "fakes/fake_http_server.h"
#include "fakes/test_certificates.h"
#include "test_env.h"

namespace dunra::http {
namespace {

using namespace std::chrono_literals;

class HttpDownload : public ::testing::Test {
 protected:
  struct Run {
    Outcome<DownloadReply> reply;
    std::vector<std::string> log;  // "started <length|->" and "chunk <size>"
    std::string body;
  };

  Run fetch(const std::string& path, std::uint64_t max_bytes = 1 << 20) {
    Run run{std::unexpected(Error{ErrorKind::Request, ""}), {}, {}};
    DownloadHandlers handlers{
        .started = [&](std::optional<std::uint64_t> length) {
          run.log.push_back("started " + (length ? std::to_string(*length) : "-"));
        },
        .chunk = [&](std::string_view chunk) {
          run.log.push_back("chunk");
          run.body += chunk;
          return true;
        },
    };
    auto client = *Client::make({"dunra-test", 5s, 1ms});  // the total time-out does not apply
    run.reply = download(client, Request::get(server_.base_url() + path).header("Accept", "application/octet-stream"),
                         {.max_bytes = max_bytes, .stall_timeout = 10s}, handlers);
    return run;
  }

  TempDir dir_;
  TestCertificates certificates_ = make_test_certificates(dir_.path());
  FakeHttpServer server_{certificates_};
  TrustedCa trusted_{certificates_.ca_file};
  std::string body_ = std::string(100000, 'x') + "end";
};

TEST_F(HttpDownload, ReportsTheStartThenEveryChunkWithAndWithoutALength) {
  FakeHttpReply with_length = FakeHttpReply::text(200, body_);
  FakeHttpReply without_length = with_length;
  without_length.chunked = true;
  server_.on("/with", with_length);
  server_.on("/without", without_length);
  for (auto [path, started] : {std::pair{"/with", "started 100003"}, {"/without", "started -"}}) {
    SCOPED_TRACE(path);
    Run run = fetch(path);
    ASSERT_TRUE(run.reply) << run.reply.error().text;
    EXPECT_EQ(run.reply->status, 200);
    EXPECT_EQ(run.reply->received, body_.size());
    EXPECT_EQ(run.body, body_);
    ASSERT_GE(run.log.size(), 3u);
    EXPECT_EQ(run.log.front(), started);
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "chunk"), static_cast<long>(run.log.size() - 1));
  }
  auto request = server_.requests().at(0);
  EXPECT_EQ(request.header("accept"), "application/octet-stream");
  EXPECT_EQ(request.header("user-agent"), "dunra-test");
}

TEST_F(HttpDownload, FollowsRedirectsToHttpsOnly) {
  FakeHttpServer plain;
  plain.on("/archive", FakeHttpReply::text(200, "plain"));
  FakeHttpReply to_https = FakeHttpReply::text(302, "");
  to_https.headers = {{"Location", server_.base_url() + "/archive"}};
  FakeHttpReply to_http = FakeHttpReply::text(302, "");
  to_http.headers = {{"Location", plain.base_url() + "/archive"}};
  server_.on("/moved", to_https);
  server_.on("/downgrade", to_http);
  server_.on("/archive", FakeHttpReply::text(200, "archive"));

  Run moved = fetch("/moved");
  ASSERT_TRUE(moved.reply) << moved.reply.error().text;
  EXPECT_EQ(moved.body, "archive");
  EXPECT_EQ(moved.log.front(), "started 7");

  Run downgrade = fetch("/downgrade");
  ASSERT_FALSE(downgrade.reply);
  EXPECT_TRUE(downgrade.log.empty());
  EXPECT_TRUE(plain.requests().empty());
}

TEST_F(HttpDownload, OtherStatusesHandNothingOn) {
  server_.on("/gone", FakeHttpReply::text(404, "not here"));
  Run run = fetch("/gone");
  ASSERT_TRUE(run.reply) << run.reply.error().text;
  EXPECT_EQ(run.reply->status, 404);
  EXPECT_TRUE(run.log.empty());
}

TEST_F(HttpDownload, BodiesOverTheCapFail) {
  FakeHttpReply chunked = FakeHttpReply::text(200, body_);
  chunked.chunked = true;
  server_.on("/announced", FakeHttpReply::text(200, body_));
  server_.on("/unannounced", chunked);

  Run announced = fetch("/announced", 1000);
  ASSERT_FALSE(announced.reply);
  EXPECT_EQ(announced.reply.error().text, "the download is larger than 1000 bytes");
  EXPECT_TRUE(announced.log.empty());  // refused before the start is reported

  Run unannounced = fetch("/unannounced", 10000);
  ASSERT_FALSE(unannounced.reply);
  EXPECT_EQ(unannounced.reply.error().kind, ErrorKind::Body);
  EXPECT_LE(unannounced.body.size(), 10000u);
}

TEST_F(HttpDownload, AReceiverThatStopsEndsTheDownload) {
  server_.on("/big", FakeHttpReply::text(200, body_));
  auto client = *Client::make({"dunra-test", 5s, std::nullopt});
  int chunks = 0;
  auto reply = download(client, Request::get(server_.base_url() + "/big"), {.max_bytes = 1 << 20},
                        {.started = nullptr, .chunk = [&](std::string_view) { return ++chunks < 1; }});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ErrorKind::Body);
  EXPECT_EQ(chunks, 1);
}

}  // namespace
}  // namespace dunra::http
