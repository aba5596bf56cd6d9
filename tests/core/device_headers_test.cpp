#include "core/device_headers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/device_cell.h"
#include "fakes/fake_http_server.h"
#include "test_env.h"

namespace dunra {
namespace {

struct LabelCase {
  std::optional<std::string> computername;
  std::optional<std::string> hostname;
  std::optional<std::string> file;  // contents of the host name file; nullopt: no file
  std::string label;
  std::string encoded;
};

TEST(DeviceHeaders, LabelFollowsTheHostNameRules) {
  const LabelCase cases[] = {
      {{}, {}, "studio\n", "Linux — studio", "Linux%20%E2%80%94%20studio"},
      {{}, "box", "studio\n", "Linux — box", "Linux%20%E2%80%94%20box"},
      {"pc", "box", "studio\n", "Linux — pc", "Linux%20%E2%80%94%20pc"},
      {" ", "box", "studio\n", "Linux — studio", "Linux%20%E2%80%94%20studio"},
      {" ", "box", {}, "Linux", "Linux"},
      {{}, " box ", {}, "Linux —  box ", "Linux%20%E2%80%94%20%20box%20"},
      {{}, "zámeček", {}, "Linux — zámeček", "Linux%20%E2%80%94%20z%C3%A1me%C4%8Dek"},
      {"\xff", "box", {}, "Linux — box", "Linux%20%E2%80%94%20box"},
      {{}, "", "\u00a0 studio \t\n", "Linux — studio", "Linux%20%E2%80%94%20studio"},
      {{}, {}, " \n", "Linux", "Linux"},
      {{}, {}, "bad\xff\n", "Linux", "Linux"},
      {{}, {}, {}, "Linux", "Linux"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto file = dir.path() / "hostname";
    if (c.file) std::ofstream(file, std::ios::binary) << *c.file;
    ScopedEnv computername("COMPUTERNAME", c.computername);
    ScopedEnv hostname("HOSTNAME", c.hostname);
    std::string where = "COMPUTERNAME=" + c.computername.value_or("<unset>") + " HOSTNAME=" +
                        c.hostname.value_or("<unset>") + " file=" + c.file.value_or("<none>");
    EXPECT_EQ(device_label(file), c.label) << where;
    auto request = add_device_headers(http::Request{}, "id-1", file);
    ASSERT_EQ(request.headers.size(), 3u);
    EXPECT_EQ(request.headers[1], (http::Header{"x-dunra-device-name", c.encoded})) << where;
  }
}

TEST(DeviceHeaders, AddedInOrderOnlyWithADeviceId) {
  ScopedEnv computername("COMPUTERNAME", std::nullopt);
  ScopedEnv hostname("HOSTNAME", "box");
  EXPECT_TRUE(add_device_headers(http::Request{}, std::nullopt).headers.empty());
  EXPECT_TRUE(add_device_headers(http::Request{}, "").headers.empty());

  http::Request request;
  request.header("x-dunra-quality", "fast");
  auto with = add_device_headers(request, "  ");  // blanks count as set
  EXPECT_EQ(with.headers, (std::vector<http::Header>{{"x-dunra-quality", "fast"},
                                                     {"x-dunra-device-id", "  "},
                                                     {"x-dunra-device-name", "Linux%20%E2%80%94%20box"},
                                                     {"x-dunra-device-platform", "linux"}}));
}

TEST(DeviceHeaders, AnIdThatCannotBeAHeaderFailsTheSendWithoutShowingIt) {
  FakeHttpServer server;
  server.on("/api/dunra/transcribe", FakeHttpReply::json(200, "{}"));
  auto request = http::Request::post(server.base_url() + "/api/dunra/transcribe");
  auto response = http::Client::make({})->send(add_device_headers(request, "hand-edited\r\nx-injected: 1"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, http::ErrorKind::Request);
  EXPECT_NE(response.error().text.find("x-dunra-device-id"), std::string::npos);
  EXPECT_EQ(response.error().text.find("hand-edited"), std::string::npos);
  EXPECT_TRUE(server.requests().empty());
}

TEST(DeviceCell, IsSetOnceAndFeedsTheHeaders) {
  // The cell is the process's: a test that ran earlier in this process may have set it first.
  set_device_id("0123456789abcdef0123456789abcdef");
  const auto first = device_id();
  ASSERT_TRUE(first);
  set_device_id("ignored");
  EXPECT_EQ(device_id(), first);
  auto request = add_device_headers(http::Request{});
  ASSERT_EQ(request.headers.size(), 3u);
  EXPECT_EQ(request.headers[0].second, *first);
}

}  // namespace
}  // namespace dunra
