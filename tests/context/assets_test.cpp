#include "context/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>

namespace dunra {
namespace {

// Lays slots out as the build step does, so a fixture table can hold keys of its own.
template <std::size_t N>
std::array<AssetSlot, N> lay_out(std::initializer_list<AssetSlot> entries) {
  std::array<AssetSlot, N> slots{};
  for (const AssetSlot& e : entries) {
    std::size_t i = asset_key_hash(e.key) & (N - 1);
    while (!slots[i].key.empty()) i = (i + 1) & (N - 1);
    slots[i] = e;
  }
  return slots;
}

std::span<const std::uint8_t> stored(std::string_view key) { return *embedded_assets().find(key); }

TEST(Assets, EmbeddedPagesAreFoundByExactKeyOnly) {
  const AssetTable& table = embedded_assets();
  for (const char* key : {"/index.html", "/menu.html", "/settings.html", "/onboarding.html", "/overlay.html"}) {
    EXPECT_TRUE(table.find(key)) << key;
  }
  for (const char* key : {"menu.html", "/Menu.html", "/menu.html ", "/menu", ""}) {
    EXPECT_FALSE(table.find(key)) << key;
  }
  auto keys = table.keys();
  EXPECT_TRUE(std::all_of(keys.begin(), keys.end(), [](std::string_view k) { return k.starts_with("/"); }));
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The front end's inventory, web/inventory.txt: every key is in the table, nothing else is, and
// each decodes to exactly the bytes of the built file.
TEST(Assets, EveryInventoryKeyRoundTripsByteForByte) {
  std::ifstream inventory(DUNRA_SOURCE_DIR "/web/inventory.txt");
  ASSERT_TRUE(inventory);
  std::set<std::string> listed;
  for (std::string line; std::getline(inventory, line);) {
    if (line.starts_with("/")) listed.insert(line);
  }
  EXPECT_EQ(listed.size(), 85u);
  auto keys = embedded_assets().keys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), listed);
  for (const std::string& key : listed) {
    auto bytes = embedded_assets().get(key);
    ASSERT_TRUE(bytes) << key << ": " << bytes.error();
    std::string built = file_bytes(DUNRA_DIST_DIR + key);
    EXPECT_FALSE(built.empty()) << key;
    EXPECT_TRUE(*bytes == built) << key;
    auto served = serve_asset(embedded_assets(), key);
    ASSERT_TRUE(served) << key;
    EXPECT_EQ(served->mime, asset_mime_type(key)) << key;
  }
}

TEST(Assets, PlaceholderPageDecodesAndEachGetDecodesAfresh) {
  auto first = embedded_assets().get("/index.html");
  auto second = embedded_assets().get("/index.html");
  ASSERT_TRUE(first) << first.error();
  EXPECT_NE(first->find("<title>Dunra</title>"), std::string::npos);
  EXPECT_NE(first->find("#0e0e10"), std::string::npos);
  EXPECT_EQ(*first, *second);
  EXPECT_FALSE(embedded_assets().get("/missing.html"));
}

TEST(Assets, BrokenStreamsAreErrors) {
  auto good = stored("/menu.html");
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> trailing(good.begin(), good.end());
  trailing.push_back(0);
  std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  EXPECT_TRUE(brotli_decode(good));
  EXPECT_FALSE(brotli_decode(truncated));
  EXPECT_FALSE(brotli_decode(trailing));
  EXPECT_FALSE(brotli_decode(garbage));
  EXPECT_FALSE(brotli_decode({}));
}

TEST(Assets, RequestPathsResolveWithFallbacks) {
  auto index = stored("/index.html");
  auto page = stored("/menu.html");
  auto slots = lay_out<8>({{"/index.html", index}, {"/menu.html", page}, {"/docs/index.html", page},
                           {"/icons/ui/mic.svg", page}});
  AssetTable table(slots);
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"", "/index.html"},           {"/", "/index.html"},
      {"/menu.html", "/menu.html"},  {"/menu", "/menu.html"},
      {"/menu/", "/menu.html"},      {"/Menu.html", "/index.html"},
      {"/men%75.html", "/menu.html"}, {"/docs", "/docs/index.html"},
      {"/icons/ui/mic.svg", "/icons/ui/mic.svg"}, {"/nothing/here", "/index.html"},
      {"/bad%zzescape", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(table, c.path), c.key) << c.path;
}

TEST(Assets, ServingSkipsAStreamThatDoesNotDecode) {
  auto index = stored("/index.html");
  const std::uint8_t broken[] = {0xff, 0xff, 0xff};
  auto slots = lay_out<4>({{"/index.html", index}, {"/menu.html", broken}});
  AssetTable table(slots);
  auto served = serve_asset(table, "/menu.html");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->bytes, *brotli_decode(index));
  EXPECT_EQ(served->mime, "text/html");
}

TEST(Assets, ContentTypesFollowTheFile) {
  EXPECT_EQ(asset_mime_type("/menu.html"), "text/html");
  EXPECT_EQ(asset_mime_type("/i18n.js"), "text/javascript");
  EXPECT_EQ(asset_mime_type("/icons/flags/cz.svg"), "image/svg+xml");
  EXPECT_EQ(asset_mime_type("/banner.jpg"), "image/jpeg");
  EXPECT_EQ(asset_mime_type("/fonts/dm-sans.woff2"), "application/font-woff");
}

}  // namespace
}  // namespace dunra
