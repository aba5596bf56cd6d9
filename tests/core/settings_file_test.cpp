#include "core/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "fakes/fake_credential_store.h"
#include "support/read_file.h"
#include "test_env.h"

namespace dunra {
namespace {

constexpr const char* kRequired =
    R"("hotkey": "F8", "language": "cs", "cleanup": true, "soniox_key": "", "anthropic_key": "")";

std::string with_required(std::string rest) { return "{" + std::string(kRequired) + rest + "}"; }

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string file_text(const std::filesystem::path& path) { return read_file(path).value_or("<missing>"); }

// Each test starts with a fresh store; the process-wide pointer never outlives it.
class SettingsFile : public testing::Test {
 protected:
  SettingsFile() { set_credential_store(&store); }
  ~SettingsFile() override { set_credential_store(nullptr); }
  std::filesystem::path config_path() const { return dir.path() / "data" / "config.json"; }

  FakeCredentialStore store;
  TempDir dir;
};

TEST(SettingsReader, FiveRequiredKeysAreEnoughAndEverythingElseTakesItsDefault) {
  auto config = parse_config_text(R"({"hotkey": "Ctrl+Space", "language": "auto", "cleanup": false,
                                      "soniox_key": "s", "anthropic_key": "a"})");
  ASSERT_TRUE(config) << config.error();
  Config expected = default_config();
  expected.hotkey = "Ctrl+Space";
  expected.language = "auto";
  expected.cleanup = false;
  expected.soniox_key = "s";
  expected.anthropic_key = "a";
  EXPECT_EQ(*config, expected);
}

struct TextCase {
  std::string name;
  std::string text;
  std::string error;  // empty: accepted
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsReaderText : public testing::TestWithParam<TextCase> {};

TEST_P(SettingsReaderText, ReportsTheFirstProblemWithItsPlace) {
  auto config = parse_config_text(GetParam().text);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(config) << config.error();
  } else {
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReaderText,
    testing::Values(
        TextCase{"MissingHotkey", R"({"language": "cs", "cleanup": true, "soniox_key": "", "anthropic_key": ""})",
                 "missing field `hotkey` at line 1 column 74"},
        TextCase{"CaseMatters", R"({"Hotkey": "F8", "language": "cs", "cleanup": true, "soniox_key": "", "anthropic_key": ""})",
                 "missing field `hotkey` at line 1 column 90"},
        TextCase{"MissingInTableOrder", R"({"soniox_key": "", "hotkey": "F8"})", "missing field `language` at line 1 column 34"},
        TextCase{"RepeatedKey", "{\"hotkey\": \"F8\",\n\"hotkey\": \"F9\"}", "duplicate field `hotkey` at line 2 column 8"},
        TextCase{"RepeatedUnknownKey", with_required(R"(, "x": 1, "x": {"y": [null]})"), ""},
        TextCase{"UnknownKeysAtEveryLevel",
                 with_required(R"(, "style": {"email": {"tone": "formal", "z": 1}, "zz": 2}, "zzz": 3)"), ""},
        TextCase{"FlagAsText", with_required(R"(, "paragraphs": "yes")"),
                 "invalid type: string \"yes\", expected a boolean at line 1 column 110"},
        TextCase{"NumberAsText", with_required(R"(, "overlay_scale": "1.0")"),
                 "invalid type: string \"1.0\", expected f64 at line 1 column 113"},
        TextCase{"TextAsNumber", with_required(R"(, "asr": 3)"), "invalid type: integer `3`, expected a string at line 1 column 99"},
        TextCase{"NullText", with_required(R"(, "device_id": null)"), "invalid type: null, expected a string at line 1 column 108"},
        TextCase{"StyleNull", with_required(R"(, "style": null)"),
                 "invalid type: null, expected struct StyleMatching at line 1 column 104"},
        TextCase{"EntryToneNumber", with_required(R"(, "style": {"work": {"tone": 3}})"),
                 "invalid type: integer `3`, expected a string at line 1 column 119"},
        TextCase{"EntryAsText", with_required(R"(, "style": {"dev": "formal"})"),
                 "invalid type: string \"formal\", expected struct StylePref at line 1 column 116"},
        TextCase{"FirstProblemInFileOrder", with_required(R"(, "tone": 1, "accent": 2)"),
                 "invalid type: integer `1`, expected a string at line 1 column 100"},
        TextCase{"TrailingText", with_required("") + " x", "trailing characters at line 1 column 92"},
        TextCase{"TrailingWhiteSpace", with_required("") + " \t\r\n\n", ""},
        TextCase{"NulAndJunkAfterTheRecord", with_required("") + std::string("\0{junk", 6),
                 "trailing characters at line 1 column 91"},
        TextCase{"ByteOrderMark", "\xEF\xBB\xBF" + with_required(""), "expected value at line 1 column 1"},
        TextCase{"Null", "null", "invalid type: null, expected struct Config at line 1 column 4"},
        TextCase{"ShortArray", R"(["F8", "cs", true, ""])", "invalid length 4, expected struct Config with 32 elements at line 1 column 22"},
        TextCase{"ArrayOfFive", R"(["F8", "cs", true, "", ""])", ""},
        TextCase{"DeepStats", with_required(R"(, "last_server_stats": )" + std::string(130, '[') + std::string(130, ']')),
                 "recursion limit exceeded at line 1 column 240"}),
    [](const auto& info) { return info.param.name; });

TEST(SettingsReader, RefusesEmptyAndBlankFiles) {
  for (std::string text : {"", "  \n\t", "{"}) EXPECT_FALSE(parse_config_text(text)) << text;
}

TEST(SettingsReader, PositionalFormFillsFieldsInOrderIncludingNestedStyles) {
  // 16 values reach `style`: five entries, the first two written as arrays of (tone, length).
  auto config = parse_config_text(R"(["F9", "en", false, "s", "a", "claude", "g", false, "soniox", "verbatim",
      true, "#000000", false, true, "zero", [["casual", "thorough"], ["formal"], {"length": "direct"}]])");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->provider, "claude");
  EXPECT_EQ(config->privacy, "zero");
  EXPECT_EQ(config->style.email, (StylePref{"casual", "thorough"}));
  EXPECT_EQ(config->style.work, (StylePref{"formal", "natural"}));
  EXPECT_EQ(config->style.casual, (StylePref{"casual", "direct"}));
  EXPECT_EQ(config->style.dev, StylePref{});
  EXPECT_TRUE(config->interaction_sounds);  // absent trailing members take their defaults

  auto refused = parse_config_text(R"(["F8", "cs", true, "", "", "groq", "", true, "groq", "informal", false,
      "#D81E2B", true, false, "balanced", [{}, {}, {}, {}, {}, {}]])");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid length 6, expected struct StyleMatching with 5 elements at line 2 column 66");
}

TEST(SettingsReader, ArrayLongerThanTheRecordIsRefused) {
  std::string thirty_three = "[\"F8\", \"cs\", true, \"\", \"\"";
  for (int i = 5; i < 33; ++i) thirty_three += ", null";
  auto config = parse_config_text(thirty_three + "]");
  ASSERT_FALSE(config);
  EXPECT_TRUE(config.error().starts_with("invalid length 33, expected struct Config with 32 elements")) << config.error();
}

TEST(SettingsReader, PresentStyleEntriesStartFromThePlainStyle) {
  auto config = parse_config_text(with_required(R"(, "style": {"email": {"length": "thorough"}})"));
  ASSERT_TRUE(config) << config.error();
  StyleMatching expected;
  expected.email = {"casual", "thorough"};
  EXPECT_EQ(config->style, expected);
}

TEST(SettingsReader, IntegerNumbersReadAsFloatsAndAnyValueForStats) {
  auto config = parse_config_text(with_required(R"(, "overlay_scale": 1, "overlay_opacity": 0.45,
      "last_server_stats": {"words": 12, "days": [1, 2], "x": null})"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->overlay_scale, 1.0);
  EXPECT_EQ(config->overlay_opacity, 0.45);
  EXPECT_EQ(config->last_server_stats, nlohmann::json::parse(R"({"words": 12, "days": [1, 2], "x": null})"));
}

TEST(SettingsReader, ValueFormMeetsMembersInNameOrderWithoutPlaces) {
  auto value = nlohmann::json::parse(with_required(R"(, "tone": 1, "accent": 2)"));
  auto config = parse_config_value(value);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error(), "invalid type: integer `2`, expected a string");

  value.erase("cleanup");
  EXPECT_EQ(parse_config_value(value).error(), "invalid type: integer `2`, expected a string");
  value.erase("accent");
  value.erase("tone");
  EXPECT_EQ(parse_config_value(value).error(), "missing field `cleanup`");
  EXPECT_EQ(parse_config_value(nlohmann::json("x")).error(), "invalid type: string \"x\", expected struct Config");

  value = nlohmann::json::parse(with_required(R"(, "last_server_stats": )" + std::string(20000, '[') + std::string(20000, ']')));
  EXPECT_EQ(parse_config_value(value).error(), "recursion limit exceeded");
}

constexpr const char* kDefaultFile = R"({
  "hotkey": "F8",
  "language": "cs",
  "cleanup": true,
  "soniox_key": "",
  "anthropic_key": "",
  "provider": "groq",
  "groq_key": "",
  "autostart": true,
  "asr": "groq",
  "tone": "informal",
  "paragraphs": false,
  "accent": "#D81E2B",
  "auto_learn": true,
  "onboarded": false,
  "privacy": "balanced",
  "style": {
    "email": {
      "tone": "formal",
      "length": "natural"
    },
    "work": {
      "tone": "casual",
      "length": "natural"
    },
    "casual": {
      "tone": "extra_casual",
      "length": "natural"
    },
    "dev": {
      "tone": "casual",
      "length": "natural"
    },
    "other": {
      "tone": "casual",
      "length": "natural"
    }
  },
  "interaction_sounds": true,
  "auto_duck": false,
  "mute_notifications": false,
  "command_mode": false,
  "ui_language": "cs",
  "backend_url": "https://api.dunra.app",
  "auth_token": "",
  "auth_email": "",
  "last_server_stats": null,
  "stats_seeded": false,
  "input_device": "",
  "hotkey_mode": "hold",
  "overlay_scale": 1.0,
  "overlay_opacity": 1.0,
  "device_id": "",
  "auth_origin": ""
})";

TEST_F(SettingsFile, DefaultsAreWrittenByteForByteWithPrivatePermissions) {
  ASSERT_TRUE(write_config_file(config_path(), default_config()));
  EXPECT_EQ(file_text(config_path()), kDefaultFile);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "config.json.tmp"));

  struct stat info {};
  ASSERT_EQ(::stat(config_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(config_path().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ASSERT_TRUE(write_config_file(config_path(), default_config()));
  EXPECT_EQ(file_text(config_path()), kDefaultFile);
}

TEST_F(SettingsFile, EveryFormShowsCredentialsEmptyAndReadsBackTheRest) {
  Config config = default_config();
  config.soniox_key = "s-secret";
  config.anthropic_key = "a-secret";
  config.groq_key = "g-secret";
  config.auth_token = "t-secret";
  config.overlay_scale = 0.6;
  config.accent = "#00ff00 \"quoted\" \\ žluť\n";
  config.last_server_stats = nlohmann::json::parse(R"({"z": [1, -2, 2.5, {}], "a": {"b": []}})");
  config.style.dev = {"formal", "thorough"};

  std::string compact = config_to_json(config);
  EXPECT_EQ(compact.find("secret"), std::string::npos);
  EXPECT_EQ(compact, config_to_value(config).dump());  // no blank or line feed outside texts
  EXPECT_TRUE(compact.starts_with(R"({"hotkey":"F8","language":"cs","cleanup":true,"soniox_key":"","anthropic_key":"",)"));
  EXPECT_NE(compact.find(R"("last_server_stats":{"a":{"b":[]},"z":[1,-2,2.5,{}]},)"), std::string::npos);

  ASSERT_TRUE(write_config_file(config_path(), config));
  std::string file = file_text(config_path());
  EXPECT_EQ(file.find("secret"), std::string::npos);
  EXPECT_FALSE(file.ends_with('\n'));
  auto back = parse_config_text(file);
  ASSERT_TRUE(back) << back.error();
  Config expected = config;
  expected.soniox_key = expected.anthropic_key = expected.groq_key = expected.auth_token = "";
  EXPECT_EQ(*back, expected);
  EXPECT_EQ(store.items["groq_key"], "g-secret");
  EXPECT_EQ(store.items["auth_token"], "t-secret");
}

TEST_F(SettingsFile, MissingOrUnusableFileGivesDefaultsWithStoredCredentials) {
  store.items["anthropic_key"] = "a1";
  Config expected = default_config();
  expected.anthropic_key = "a1";
  EXPECT_EQ(load_config(config_path()), expected);

  std::filesystem::create_directories(config_path().parent_path());
  write_text(config_path(), with_required("") + "}");
  EXPECT_EQ(load_config(config_path()), expected);
  EXPECT_EQ(file_text(config_path()), with_required("") + "}");  // loading leaves it alone
}

TEST_F(SettingsFile, CredentialsInAnOlderFileMoveToTheStore) {
  std::filesystem::create_directories(config_path().parent_path());
  write_text(config_path(), with_required(R"(, "groq_key": "g1", "hotkey_mode": "toggle")"));
  store.items["soniox_key"] = "s1";

  Config config = load_config(config_path());
  EXPECT_EQ(config.groq_key, "g1");
  EXPECT_EQ(config.soniox_key, "s1");
  EXPECT_EQ(config.hotkey_mode, "toggle");
  EXPECT_EQ(store.items["groq_key"], "g1");
  auto file = parse_config_text(file_text(config_path()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->groq_key, "");
  EXPECT_EQ(file->hotkey_mode, "toggle");

  set_credential_store(&store);  // a new process
  EXPECT_EQ(load_config(config_path()).groq_key, "g1");
}

// The token in the store is the service's at the file's auth_origin; a file without one is of an
// earlier version, whose sign-in was made at its address.
TEST_F(SettingsFile, AStoredSignInStaysOnlyWithTheOriginThatIssuedIt) {
  struct Case {
    const char* name;
    const char* fields;
    bool kept;
    const char* origin_after;
  };
  const Case cases[] = {
      {"an older file", R"(, "backend_url": "https://a.example/v1", "auth_email": "a@b.cz")", true, "https://a.example"},
      {"the same origin", R"(, "backend_url": "HTTPS://A.example/", "auth_origin": "https://a.example")", true,
       "https://a.example"},
      {"another origin", R"(, "backend_url": "https://b.example", "auth_origin": "https://a.example", "auth_email": "a@b.cz")",
       false, "https://a.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(config_path().parent_path());
    write_text(config_path(), with_required(c.fields));
    store.items["auth_token"] = "tok";
    set_credential_store(&store);  // a new process

    Config config = load_config(config_path());
    EXPECT_EQ(config.auth_token, c.kept ? "tok" : "");
    EXPECT_EQ(store.items.count("auth_token"), c.kept ? 1u : 0u);
    if (!c.kept) EXPECT_EQ(config.auth_email, "");
    auto file = parse_config_text(file_text(config_path()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->auth_origin, c.origin_after);
  }
}

TEST_F(SettingsFile, OnlyChangedCredentialsReachTheStore) {
  store.items["auth_token"] = "t1";
  Config config = load_config(config_path());
  store.clear_log();

  ASSERT_TRUE(write_config_file(config_path(), config));
  EXPECT_TRUE(store.log().empty());

  config.groq_key = "g2";
  config.auth_token = "";  // signing out
  ASSERT_TRUE(write_config_file(config_path(), config));
  EXPECT_EQ(store.log(), (std::vector<std::string>{"write groq_key", "remove auth_token"}));
  EXPECT_FALSE(store.items.contains("auth_token"));
}

TEST_F(SettingsFile, AnUnreadableItemIsNeverRemovedOrOverwrittenByItsEmptyPlaceholder) {
  store.items["auth_token"] = "t1";
  store.unreadable.insert("auth_token");
  Config config = load_config(config_path());
  EXPECT_EQ(config.auth_token, "");

  ASSERT_TRUE(write_config_file(config_path(), config));
  EXPECT_EQ(store.items["auth_token"], "t1");
  for (const auto& call : store.log()) EXPECT_NE(call, "remove auth_token");

  config.auth_token = "t2";  // the user signs in again
  ASSERT_TRUE(write_config_file(config_path(), config));
  EXPECT_EQ(store.items["auth_token"], "t2");
}

TEST_F(SettingsFile, AStoreFailureStillWritesTheFileAndNamesWhatWasNotStored) {
  ASSERT_TRUE(write_config_file(config_path(), default_config()));
  store.unwritable.insert("soniox_key");
  Config config = default_config();
  config.soniox_key = "s";
  config.groq_key = "g";
  config.hotkey = "F9";
  auto written = write_config_file(config_path(), config);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Do správce hesel se nepodařilo uložit: klíč Soniox. (store refused the write)");
  EXPECT_EQ(parse_config_text(file_text(config_path()))->hotkey, "F9");
  EXPECT_EQ(store.items["groq_key"], "g");  // the others are stored all the same

  store.unwritable.clear();  // the next write brings store and file in step
  ASSERT_TRUE(write_config_file(config_path(), config));
  EXPECT_EQ(store.items["soniox_key"], "s");
}

TEST_F(SettingsFile, ALockedStoreIsNamedWithItsRemedy) {
  store.locked = true;
  Config config = default_config();
  config.groq_key = "g";
  config.auth_token = "t";
  auto written = write_config_file(config_path(), config);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            "Do správce hesel se nepodařilo uložit: klíč Groq, přihlášení. Správce hesel je zamčený: odemkni ho "
            "(například přihlášením do systému) a zkus to znovu.");
  EXPECT_TRUE(std::filesystem::exists(config_path()));
}

// Keys of an older file stay in it while the store cannot take them: nothing else holds them.
TEST_F(SettingsFile, CredentialsOfAnOlderFileStayWhileTheStoreIsLocked) {
  std::filesystem::create_directories(config_path().parent_path());
  const std::string old = with_required(R"(, "groq_key": "g1")");
  write_text(config_path(), old);
  store.locked = true;
  EXPECT_EQ(load_config(config_path()).groq_key, "g1");
  EXPECT_EQ(file_text(config_path()), old);
}

// The file nests the stats one level below the record: a value the reader took in whole at its
// depth limit would make the written file unreadable, and the next start would run on defaults.
TEST_F(SettingsFile, ARecordTheReaderWouldRefuseIsNotWrittenAndTheFileKeepsItsSettings) {
  Config good = default_config();
  good.hotkey = "F9";
  ASSERT_TRUE(write_config_file(config_path(), good));
  const std::string before = file_text(config_path());

  Config deep = good;
  deep.last_server_stats = nlohmann::json::array();
  for (int depth = 1; depth < 128; ++depth) deep.last_server_stats = nlohmann::json::array({deep.last_server_stats});
  auto written = write_config_file(config_path(), deep);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("recursion limit exceeded"), std::string::npos) << written.error();
  EXPECT_EQ(file_text(config_path()), before);
  EXPECT_EQ(load_config(config_path()).hotkey, "F9");
}

TEST_F(SettingsFile, AnUnusableFileIsKeptAsideBeforeItIsFirstOverwritten) {
  std::filesystem::create_directories(config_path().parent_path());
  write_text(config_path(), "{\"hotkey\": \"F8\"} trailing");
  std::filesystem::permissions(config_path(), std::filesystem::perms(0644));
  ASSERT_TRUE(write_config_file(config_path(), load_config(config_path())));
  ASSERT_TRUE(write_config_file(config_path(), default_config()));

  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(config_path().parent_path())) {
    if (entry.path().filename().string().starts_with("config.json.unusable-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(file_text(aside[0]), "{\"hotkey\": \"F8\"} trailing");
  // It may hold an older file's credentials in the clear.
  EXPECT_EQ(std::filesystem::status(aside[0]).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(file_text(config_path()), kDefaultFile);
}

TEST_F(SettingsFile, ALinkKeptAsideLeavesItsTargetAndTheTargetsModeAlone) {
  std::filesystem::create_directories(config_path().parent_path());
  auto target = dir.path() / "elsewhere.txt";
  write_text(target, "root:x:0:0:root:/root:/bin/bash\n");
  std::filesystem::permissions(target, std::filesystem::perms(0644));
  std::filesystem::create_symlink(target, config_path());
  ASSERT_TRUE(write_config_file(config_path(), default_config()));

  EXPECT_EQ(std::filesystem::symlink_status(target).permissions(), std::filesystem::perms(0644));
  EXPECT_EQ(file_text(target), "root:x:0:0:root:/root:/bin/bash\n");
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(config_path().parent_path())) {
    if (entry.path().filename().string().starts_with("config.json.unusable-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_symlink(aside[0]));
  EXPECT_FALSE(std::filesystem::is_symlink(config_path()));
  EXPECT_EQ(file_text(config_path()), kDefaultFile);
}

TEST_F(SettingsFile, AWriteThatCannotMakeItsTemporaryFileFailsAndLeavesTheFileAsItWas) {
  ASSERT_TRUE(write_config_file(config_path(), default_config()));
  std::filesystem::create_directories(dir.path() / "data" / "config.json.tmp");
  Config changed = default_config();
  changed.device_id = "changed";
  EXPECT_FALSE(write_config_file(config_path(), changed));
  EXPECT_EQ(file_text(config_path()), kDefaultFile);
}

TEST_F(SettingsFile, ConcurrentWritersNeverInterleaveAndTheLastCallLands) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 6; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        Config config = default_config();
        config.device_id = "writer-" + std::to_string(t) + "-" + std::to_string(i);
        config.auth_token = config.device_id;
        ASSERT_TRUE(write_config_file(config_path(), config));
      }
    });
  }
  for (auto& w : writers) w.join();
  auto file = parse_config_text(file_text(config_path()));
  ASSERT_TRUE(file) << file_text(config_path());
  EXPECT_TRUE(file->device_id.starts_with("writer-"));
  EXPECT_EQ(store.items["auth_token"], file->device_id);  // the store holds the same record's token
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "config.json.tmp"));

  Config last = default_config();
  last.device_id = "last";
  ASSERT_TRUE(write_config_file(config_path(), last));
  EXPECT_EQ(parse_config_text(file_text(config_path()))->device_id, "last");
}

TEST_F(SettingsFile, ACopyTakenBeforeANewerOneNeverReplacesItHoweverLateItIsWritten) {
  Config older = default_config();
  older.device_id = "older";
  older.auth_token = "older-token";
  Config newer = default_config();
  newer.device_id = "newer";
  newer.auth_token = "newer-token";
  // Two writers copy under the settings lock in this order; the first one is delayed.
  ConfigToWrite first = config_to_write(older);
  ConfigToWrite second = config_to_write(newer);
  ASSERT_TRUE(write_config_file(config_path(), second));
  EXPECT_TRUE(write_config_file(config_path(), first));
  EXPECT_EQ(parse_config_text(file_text(config_path()))->device_id, "newer");
  EXPECT_EQ(store.items["auth_token"], "newer-token");

  // A plain write takes its place when it is called, after both copies.
  Config last = default_config();
  last.device_id = "last";
  ASSERT_TRUE(write_config_file(config_path(), last));
  EXPECT_EQ(parse_config_text(file_text(config_path()))->device_id, "last");
}

TEST_F(SettingsFile, AWriterHeldInTheStoreKeepsOthersOutOfTheFile) {
  // While one writer is inside its write, another must wait: the file only ever changes whole.
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<bool> first_in_store{false};
  store.on_write = [&](std::string_view, std::string_view secret) {
    if (secret == "first") {
      first_in_store = true;
      std::lock_guard wait(gate);
    }
  };
  Config first = default_config();
  first.auth_token = "first";
  first.device_id = "first";
  std::thread a([&] { EXPECT_TRUE(write_config_file(config_path(), first)); });
  while (!first_in_store) std::this_thread::yield();

  Config second = default_config();
  second.device_id = "second";
  std::thread b([&] { EXPECT_TRUE(write_config_file(config_path(), second)); });
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  hold.unlock();
  a.join();
  b.join();
  EXPECT_EQ(parse_config_text(file_text(config_path()))->device_id, "second");
}

}  // namespace
}  // namespace dunra
