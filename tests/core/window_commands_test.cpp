#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "fakes/test_app.h"
#include "fakes/unwritable_home.h"

namespace dunra {
namespace {

CommandTable core_table() {
  CommandTable table;
  register_core_commands(table);
  return table;
}

TEST(GetConfig, NeverRepliesAStoredCredential) {
  TestApp t;
  auto table = core_table();
  {
    auto& cfg = t.state().config->value;
    cfg.soniox_key = "sk";
    cfg.anthropic_key = "ak";
    cfg.groq_key = "gk";
    cfg.auth_token = "tok";
    cfg.auth_email = "a@b.cz";
    cfg.device_id = "0123456789abcdef0123456789abcdef";
  }
  auto reply = t.invoke(table, "get_config");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  for (const char* key : {"soniox_key", "anthropic_key", "groq_key", "auth_token"}) EXPECT_EQ((*reply)[key], "") << key;
  EXPECT_EQ((*reply)["auth_email"], "a@b.cz");
  EXPECT_EQ((*reply)["device_id"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(reply->begin().key(), "hotkey");  // file order, not name order
  EXPECT_EQ(t.state().config->value.groq_key, "gk");
}

TEST(OpenLegal, OpensTheThreeDocumentsFromTheResourceFolder) {
  TestApp t;
  auto table = core_table();
  t.shell.resources = "/opt/dunra/resources";
  EXPECT_EQ(*t.invoke(table, "open_legal", {{"doc", "privacy"}}), nullptr);
  EXPECT_TRUE(t.invoke(table, "open_legal", {{"doc", "eula"}}));
  EXPECT_TRUE(t.invoke(table, "open_legal", {{"doc", "copyright"}}));
  EXPECT_EQ(t.desktop.opened(), (std::vector<std::string>{"/opt/dunra/resources/legal/PRIVACY-POLICY.txt",
                                                          "/opt/dunra/resources/legal/LICENSE.txt",
                                                          "/opt/dunra/resources/legal/COPYRIGHT.txt"}));
  for (const char* doc : {"Privacy", "EULA", "license", "", "privacy "}) {
    EXPECT_EQ(t.invoke(table, "open_legal", {{"doc", doc}}).error(), "neznámý dokument") << doc;
  }
  EXPECT_EQ(t.desktop.opened().size(), 3u);
}

TEST(OpenLegal, AnswersTheShellsErrorWithoutAResourceFolder) {
  TestApp t;
  auto table = core_table();
  EXPECT_EQ(t.invoke(table, "open_legal", {{"doc", "eula"}}).error(), "resource folder not found");
  EXPECT_TRUE(t.desktop.opened().empty());
}

TEST(OpenExternal, OpensOnlyTrimmedWebAddresses) {
  TestApp t;
  auto table = core_table();
  EXPECT_EQ(*t.invoke(table, "open_external", {{"url", " \thttps://dunra.app/a b\n "}}), nullptr);
  EXPECT_TRUE(t.invoke(table, "open_external", {{"url", "http://x.cz"}}));
  EXPECT_EQ(t.desktop.opened(), (std::vector<std::string>{"https://dunra.app/a b", "http://x.cz"}));
  for (const char* url : {"ftp://x.cz", "HTTPS://x.cz", "Http://x.cz", "x.cz", "", "   ", "javascript:alert(1)",
                          "file:///etc/passwd", "https:/x.cz"}) {
    EXPECT_EQ(t.invoke(table, "open_external", {{"url", url}}).error(), "neplatná URL") << url;
  }
  EXPECT_EQ(t.desktop.opened().size(), 2u);
}

TEST(WindowCommands, ShowAndHideTheirWindows) {
  TestApp t;
  auto table = core_table();
  EXPECT_EQ(*t.invoke(table, "open_settings"), nullptr);
  EXPECT_TRUE(t.shell.window("settings").visible);
  EXPECT_EQ(*t.invoke(table, "close_settings"), nullptr);
  EXPECT_FALSE(t.shell.window("settings").visible);

  t.shell.clear();
  EXPECT_EQ(*t.invoke(table, "close_onboarding"), nullptr);  // already hidden: still shows "menu"
  EXPECT_EQ(t.shell.log(), (std::vector<std::string>{"hide onboarding", "show menu", "activate"}));
  EXPECT_TRUE(t.shell.window("menu").visible);
  EXPECT_FALSE(t.shell.window("onboarding").visible);
}

TEST(CompleteOnboarding, WritesTheFlagAndKeepsItWhenTheWriteFails) {
  {
    TestApp t;
    auto table = core_table();
    EXPECT_EQ(*t.invoke(table, "complete_onboarding"), nullptr);
    EXPECT_TRUE(t.state().config->value.onboarded);
    EXPECT_TRUE(load_config(t.state().config_path).onboarded);
    EXPECT_TRUE(t.shell.log().empty());  // no window shown or hidden
  }
  {
    TestApp t;
    auto table = core_table();
    block_data_dir(t.home.path());
    auto reply = t.invoke(table, "complete_onboarding");
    ASSERT_FALSE(reply.has_value());
    EXPECT_FALSE(reply.error().empty());
    EXPECT_EQ((*t.invoke(table, "get_config"))["onboarded"], true);
  }
}

}  // namespace
}  // namespace dunra
