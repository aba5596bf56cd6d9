#include "core/save_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/settings_file.h"
#include "core/stores.h"
#include "fakes/test_app.h"
#include "fakes/unwritable_home.h"
#include "test_env.h"

namespace dunra {
namespace {

struct Stored {
  std::string auth_token, auth_email, groq_key;
  bool onboarded = false;
};
struct Incoming {
  std::string auth_token, auth_email, groq_key;
  bool onboarded = false;
};
struct Expected {
  std::string auth_token, auth_email, groq_key;
  bool onboarded = false;
};
struct MergeCase {
  const char* name;
  Stored stored;
  Incoming incoming;
  Expected expected;
};

TEST(SaveConfig, MergesWhatThePageCannotKnow) {
  const MergeCase cases[] = {
      {"get_config's record unchanged", {"tok", "a@b.cz", "gk", true}, {"", "a@b.cz", "", true}, {"tok", "a@b.cz", "gk", true}},
      {"blank token keeps the stored one", {"tok", "a@b.cz", "", false}, {"  ", "new@b.cz", "", false}, {"tok", "new@b.cz", "", false}},
      {"blank e-mail takes the stored one", {"tok ", "a@b.cz", "", false}, {"", " ", "", false}, {"tok ", "a@b.cz", "", false}},
      {"no stored token: incoming e-mail stays", {"", "a@b.cz", "", false}, {"", "", "", false}, {"", "", "", false}},
      {"new token replaces", {"tok", "a@b.cz", "", false}, {"new", "", "", false}, {"new", "", "", false}},
      {"blank key keeps the stored one", {"", "", "gk", false}, {"", "", " \t", false}, {"", "", "gk", false}},
      {"new key replaces", {"", "", "gk", false}, {"", "", "gk2", false}, {"", "", "gk2", false}},
      {"onboarded never goes back", {"", "", "", true}, {"", "", "", false}, {"", "", "", true}},
      {"onboarded may turn true", {"", "", "", false}, {"", "", "", true}, {"", "", "", true}},
  };
  for (const auto& c : cases) {
    TestApp t;
    {
      auto& stored = t.state().config->value;
      stored.auth_token = c.stored.auth_token;
      stored.auth_email = c.stored.auth_email;
      stored.groq_key = c.stored.groq_key;
      stored.soniox_key = "sx";
      stored.onboarded = c.stored.onboarded;
    }
    Config cfg = default_config();
    cfg.auth_token = c.incoming.auth_token;
    cfg.auth_email = c.incoming.auth_email;
    cfg.groq_key = c.incoming.groq_key;
    cfg.onboarded = c.incoming.onboarded;
    cfg.language = "en";
    ASSERT_TRUE(save_config(t.app, cfg)) << c.name;
    const Config& now = t.state().config->value;
    EXPECT_EQ(now.auth_token, c.expected.auth_token) << c.name;
    EXPECT_EQ(now.auth_email, c.expected.auth_email) << c.name;
    EXPECT_EQ(now.groq_key, c.expected.groq_key) << c.name;
    EXPECT_EQ(now.soniox_key, "sx") << c.name;
    EXPECT_EQ(now.onboarded, c.expected.onboarded) << c.name;
    EXPECT_EQ(now.language, "en") << c.name;
    EXPECT_EQ(load_config(t.state().config_path), now) << c.name;  // file (and credentials) in step
  }
}

TEST(SaveConfig, BringsTheRunningPartsInLineInOrder) {
  TestApp t;
  t.state().config->value.input_device = "USB mic";
  t.shell.set_visible("overlay", true);
  Config cfg = default_config();
  cfg.hotkey = "Cmd+Shift+D";
  cfg.autostart = false;
  cfg.accent = "#123456";
  cfg.ui_language = "de";
  cfg.input_device = "";
  ASSERT_TRUE(save_config(t.app, cfg));

  EXPECT_EQ(t.journal.calls(), (std::vector<std::string>{"rebind_hotkey Cmd+Shift+D", "release_held_keys",
                                                          "autostart off", "place_overlay"}));
  auto commands = t.audio_commands();
  ASSERT_EQ(commands.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<AudioSetDevice>(commands[0]));
  EXPECT_EQ(std::get<AudioSetDevice>(commands[0]).name, "");

  auto events = t.shell.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "dunra://overlay-style");
  EXPECT_EQ(events[0].payload.dump(), R"({"overlay_opacity":1.0,"overlay_scale":1.0})");
  EXPECT_EQ(events[1].name, "dunra://config");
  EXPECT_EQ(events[1].payload, "#123456");
  EXPECT_EQ(events[2].name, "dunra://ui-language");
  EXPECT_EQ(events[2].payload, "de");
}

TEST(SaveConfig, SameDeviceSendsNothingAndAHiddenOverlayStaysPut) {
  TestApp t;
  t.state().config->value.input_device = "USB mic";
  Config cfg = default_config();
  cfg.input_device = "USB mic";
  ASSERT_TRUE(save_config(t.app, cfg));
  ASSERT_TRUE(save_config(t.app, cfg));  // unchanged hotkey: parsed and keys forgotten again
  EXPECT_TRUE(t.audio_commands().empty());
  EXPECT_EQ(t.journal.calls(), (std::vector<std::string>{"rebind_hotkey F8", "release_held_keys", "autostart on",
                                                          "rebind_hotkey F8", "release_held_keys", "autostart on"}));

  t.journal.clear();
  t.shell.set_visible("overlay", true);
  t.shell.visibility_readable = false;
  ASSERT_TRUE(save_config(t.app, cfg));
  EXPECT_EQ(t.journal.calls().back(), "autostart on");
}

TEST(SaveConfig, FailedSwitchesAndEventsDoNotFailTheSave) {
  TestApp t;
  t.desktop.autostart_error = "no autostart folder";
  t.shell.emit_works = false;
  t.audio_rx = Receiver<AudioCommand>();  // the audio worker is gone
  Config cfg = default_config();
  cfg.input_device = "other";
  EXPECT_TRUE(save_config(t.app, cfg));
}

TEST(SaveConfig, OverlayValuesAreLimitedOnlyInTheEvent) {
  const struct {
    double scale, opacity, sent_scale, sent_opacity;
  } cases[] = {
      {3, 0.1, 1.4, 0.45},
      {0.2, 1, 0.6, 1.0},
      {0.8, 0.7, 0.8, 0.7},
  };
  for (const auto& c : cases) {
    TestApp t;
    Config cfg = default_config();
    cfg.overlay_scale = c.scale;
    cfg.overlay_opacity = c.opacity;
    ASSERT_TRUE(save_config(t.app, cfg));
    auto style = t.shell.events().at(0).payload;
    EXPECT_EQ(style["overlay_scale"].get<double>(), c.sent_scale) << c.scale;
    EXPECT_EQ(style["overlay_opacity"].get<double>(), c.sent_opacity) << c.opacity;
    EXPECT_EQ(t.state().config->value.overlay_scale, c.scale);
  }
}

// JSON has no such numbers: written as null they made the file unreadable at the next start.
TEST(SaveConfig, ANumberThatIsNotFiniteIsRefusedAndTheFileKeepsTheLastSettings) {
  const struct {
    double scale, opacity;
  } cases[] = {{NAN, 1.0}, {1.0, INFINITY}, {-INFINITY, 2}};
  for (const auto& c : cases) {
    TestApp t;
    Config before = default_config();
    before.hotkey = "F9";
    ASSERT_TRUE(save_config(t.app, before));
    Config cfg = before;
    cfg.overlay_scale = c.scale;
    cfg.overlay_opacity = c.opacity;
    auto saved = save_config(t.app, cfg);
    ASSERT_FALSE(saved) << c.scale << " " << c.opacity;
    EXPECT_TRUE(saved.error().starts_with("Nastavení nelze uložit")) << saved.error();
    EXPECT_EQ(load_config(t.state().config_path), before);
  }
}

TEST(SaveConfig, ThroughTheCommandStoresValuesAsTheyCame) {
  TestApp t;
  CommandTable table;
  register_core_commands(table);
  auto cfg = *t.invoke(table, "get_config");
  cfg["overlay_scale"] = 3;
  cfg["overlay_opacity"] = 0.1;
  EXPECT_EQ(*t.invoke(table, "save_config", {{"cfg", cfg}}), nullptr);
  auto again = *t.invoke(table, "get_config");
  EXPECT_EQ(again["overlay_scale"], 3.0);
  EXPECT_EQ(again["overlay_opacity"], 0.1);
}

std::vector<HistEntry> entries(int n) {
  std::vector<HistEntry> out;
  for (int i = 0; i < n; ++i) out.push_back({"h" + std::to_string(i), "text " + std::to_string(i), 1000 - i});
  return out;
}

TEST(SaveConfig, TrimsTheHistoryToThePrivacyLimit) {
  TestApp t;
  t.state().history->value = entries(50);
  Config cfg = default_config();
  cfg.privacy = "minimal";
  ASSERT_TRUE(save_config(t.app, cfg));
  EXPECT_EQ(t.state().history->value, entries(3));
  EXPECT_EQ(read_history_file(t.state().history_path), entries(3));

  cfg.privacy = "zero";
  ASSERT_TRUE(save_config(t.app, cfg));
  EXPECT_TRUE(t.state().history->value.empty());
  EXPECT_EQ(read_text(t.state().history_path), "[]");

  std::filesystem::remove(t.state().history_path);
  cfg.privacy = "balanced";
  ASSERT_TRUE(save_config(t.app, cfg));
  EXPECT_FALSE(std::filesystem::exists(t.state().history_path));
}

TEST(SaveConfig, AFailedWriteStopsBeforeAnythingElseAndKeepsTheStoredValues) {
  TestApp t;
  CommandTable table;
  register_core_commands(table);
  t.state().history->value = entries(5);
  t.shell.set_visible("overlay", true);
  block_data_dir(t.home.path());
  auto cfg = *t.invoke(table, "get_config");
  cfg["language"] = "sk";
  cfg["input_device"] = "other";
  cfg["privacy"] = "zero";
  auto reply = t.invoke(table, "save_config", {{"cfg", cfg}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_FALSE(reply.error().empty());
  EXPECT_EQ((*t.invoke(table, "get_config"))["language"], default_config().language);
  EXPECT_TRUE(t.shell.events().empty());
  EXPECT_TRUE(t.journal.calls().empty());
  EXPECT_TRUE(t.audio_commands().empty());
  EXPECT_EQ(t.state().history->value.size(), 5u);
}

}  // namespace
}  // namespace dunra

namespace dunra {
namespace {

// A locked credential store: the other settings are written and applied, the key is not kept,
// and the answer names it and the lock.
TEST(SaveConfig, ALockedStoreKeepsTheKeyOutAndStoresEverythingElse) {
  TestApp t;
  CommandTable table;
  register_core_commands(table);
  t.credentials.locked = true;
  auto cfg = *t.invoke(table, "get_config");
  cfg["tone"] = "formal";
  cfg["groq_key"] = "gsk-new";
  auto reply = t.invoke(table, "save_config", {{"cfg", cfg}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_NE(reply.error().find("klíč Groq"), std::string::npos) << reply.error();
  EXPECT_NE(reply.error().find("zamčený"), std::string::npos) << reply.error();
  EXPECT_EQ(load_config(t.state().config_path).tone, "formal");
  EXPECT_EQ(t.state().config->value.tone, "formal");
  EXPECT_EQ(t.state().config->value.groq_key, "");
  EXPECT_FALSE(t.shell.events().empty());  // applied like any save

  t.credentials.locked = false;  // unlocked: the same save goes through
  EXPECT_TRUE(t.invoke(table, "save_config", {{"cfg", cfg}}).has_value());
  EXPECT_EQ(t.credentials.items["groq_key"], "gsk-new");
}

}  // namespace
}  // namespace dunra
