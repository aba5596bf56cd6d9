#include "core/stores.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <future>
#include <regex>

#include "core/app.h"
#include "fakes/fake_shell.h"
#include "support/read_file.h"
#include "test_env.h"

namespace dunra {
namespace {

void write_list_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string list_file_text(const std::filesystem::path& path) { return read_file(path).value_or("<missing>"); }

struct ListCase {
  std::string text;
  std::string error;  // empty: accepted
};

void expect_read(const auto& read, const ListCase& c) {
  if (c.error.empty()) EXPECT_TRUE(read) << c.text << ": " << read.error();
  else {
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(ListRecords, DictionaryRecordRules) {
  for (const auto& c : std::vector<ListCase>{
           {R"([{"to": "B"}])", ""},
           {R"([["a", "b"], {"from": "c", "to": "d", "note": [1]}])", ""},
           {R"([{"from": "a"}])", "missing field `to` at line 1 column 14"},
           {R"([["a"]])", "invalid length 1, expected struct DictEntry with 2 elements at line 1 column 6"},
           {R"([["a", "b", "c"]])", "invalid length 3, expected struct DictEntry with 2 elements at line 1 column 16"},
           {R"([{"to": "a", "to": "b"}])", "duplicate field `to` at line 1 column 17"},
           {R"([{"to": 3}])", "invalid type: integer `3`, expected a string at line 1 column 9"},
           {R"([{"to": "a"}, "b"])", "invalid type: string \"b\", expected struct DictEntry at line 1 column 17"},
           {R"({"to": "a"})", "invalid type: map, expected a sequence at line 1 column 1"},
           {R"([] [])", "trailing characters at line 1 column 4"},
           {std::string("[]\0[]", 5), "trailing characters at line 1 column 3"},
       }) {
    expect_read(dictionary_from_text(c.text), c);
  }
  EXPECT_EQ(*dictionary_from_text(R"([{"to": "B"}, ["a", "b"]])"), (std::vector<DictEntry>{{"", "B"}, {"a", "b"}}));
}

TEST(ListRecords, SnippetAndHistoryRecordRules) {
  for (const auto& c : std::vector<ListCase>{
           {R"([{"trigger": "a", "expansion": "b"}])", ""},
           {R"([{"trigger": "a"}])", "missing field `expansion` at line 1 column 17"},
       }) {
    expect_read(snippets_from_text(c.text), c);
  }
  for (const auto& c : std::vector<ListCase>{
           {R"([{"text": "a", "ts": -5}, ["h1", "b", 9223372036854775807]])", ""},
           {R"([{"id": "h1", "text": "a"}])", "missing field `ts` at line 1 column 26"},
           {R"([{"text": "a", "ts": 1.5}])", "invalid type: floating point `1.5`, expected i64 at line 1 column 24"},
           {R"([{"text": "a", "ts": 9223372036854775808}])",
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 40"},
           {R"([{"text": null, "ts": 1}])", "invalid type: null, expected a string at line 1 column 14"},
       }) {
    expect_read(history_from_text(c.text), c);
  }
  EXPECT_EQ(history_from_text(R"([{"text": "a", "ts": 7}])")->front(), (HistEntry{"", "a", 7}));
}

TEST(ListRecords, ValueFormsOrderMembersByNameAndReadWithoutPlaces) {
  std::vector<Snippet> snippets{{"brb", "hned jsem zpět"}};
  EXPECT_EQ(snippets_to_value(snippets).dump(), R"([{"expansion":"hned jsem zpět","trigger":"brb"}])");
  EXPECT_EQ(snippets_to_json(snippets), R"([{"trigger":"brb","expansion":"hned jsem zpět"}])");
  EXPECT_EQ(*snippets_from_value(snippets_to_value(snippets)), snippets);

  std::vector<DictEntry> entries{{"a", "b"}, {"", "c"}};
  EXPECT_EQ(dictionary_to_json(entries), R"([{"from":"a","to":"b"},{"from":"","to":"c"}])");
  EXPECT_EQ(*dictionary_from_value(dictionary_to_value(entries)), entries);
  EXPECT_EQ(dictionary_from_value(nlohmann::json::parse(R"([{"from": "a"}])")).error(), "missing field `to`");
  EXPECT_EQ(snippets_from_value(nlohmann::json::object()).error(), "invalid type: map, expected a sequence");
  // A list from a page or a service nested far deeper than any record: refused, not walked.
  auto deep = nlohmann::json::parse(std::string(20000, '[') + std::string(20000, ']'));
  EXPECT_EQ(dictionary_from_value(deep).error(), "recursion limit exceeded");
  EXPECT_EQ(snippets_from_value(deep).error(), "recursion limit exceeded");
  EXPECT_EQ(dictionary_to_json({}), "[]");
  EXPECT_EQ(history_to_json({{"h1", "x", 3}}), R"([{"id":"h1","text":"x","ts":3}])");
}

class ListFiles : public testing::Test {
 protected:
  std::filesystem::path path(const char* name) const { return dir.path() / "data" / name; }
  TempDir dir;
};

TEST_F(ListFiles, WrittenPrettyInFieldOrderAndReadBackUnchanged) {
  std::vector<HistEntry> history{{"h1", "řekl \"ahoj\"\\\n\tkonec/", -3}, {"h2", "", 1700000000}};
  ASSERT_TRUE(write_history_file(path("history.json"), history));
  EXPECT_EQ(list_file_text(path("history.json")),
            "[\n"
            "  {\n"
            "    \"id\": \"h1\",\n"
            "    \"text\": \"řekl \\\"ahoj\\\"\\\\\\n\\tkonec/\",\n"
            "    \"ts\": -3\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"h2\",\n"
            "    \"text\": \"\",\n"
            "    \"ts\": 1700000000\n"
            "  }\n"
            "]");
  EXPECT_EQ(read_history_file(path("history.json")), history);
  EXPECT_FALSE(std::filesystem::exists(path("history.json.tmp")));

  ASSERT_TRUE(write_snippets_file(path("snippets.json"), {}));
  EXPECT_EQ(list_file_text(path("snippets.json")), "[]");
  ASSERT_TRUE(write_history_file(path("empty.json"), {}));
  EXPECT_EQ(list_file_text(path("empty.json")), "[]");
}

TEST_F(ListFiles, MissingOrUnusableFilesReadEmptyAndAreLeftAlone) {
  EXPECT_TRUE(read_dictionary_file(path("dictionary.json")).empty());
  EXPECT_FALSE(std::filesystem::exists(path("dictionary.json")));

  write_list_file(path("snippets.json"), R"([{"trigger": "a"}])");
  EXPECT_TRUE(read_snippets_file(path("snippets.json")).empty());
  EXPECT_EQ(list_file_text(path("snippets.json")), R"([{"trigger": "a"}])");

  write_list_file(path("dictionary.json"), R"([{"to": "B"}])");
  EXPECT_EQ(read_dictionary_file(path("dictionary.json")), (std::vector<DictEntry>{{"", "B"}}));
}

TEST_F(ListFiles, AnUnusableFileIsKeptAsideBeforeItIsFirstOverwritten) {
  write_list_file(path("snippets.json"), R"([{"trigger": "a"}])");
  ASSERT_TRUE(write_snippets_file(path("snippets.json"), {{"x", "y"}}));
  ASSERT_TRUE(write_snippets_file(path("snippets.json"), {{"x", "z"}}));

  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(path("snippets.json").parent_path())) {
    auto name = entry.path().filename().string();
    if (name != "snippets.json") aside.push_back(name);
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(snippets\.json\.unusable-[0-9]+)"))) << aside[0];
  EXPECT_EQ(list_file_text(path("snippets.json").parent_path() / aside[0]), R"([{"trigger": "a"}])");
  EXPECT_EQ(read_snippets_file(path("snippets.json")), (std::vector<Snippet>{{"x", "z"}}));
}

TEST(History, IdsCarryTheTimeAndAProcessCounterInHex) {
  std::string first = new_history_id();
  std::string second = new_history_id();
  std::smatch a, b;
  std::regex form(R"(h([0-9a-f]{16})([0-9a-f]+))");  // present-day clocks give 16 time digits
  ASSERT_TRUE(std::regex_match(first, a, form)) << first;
  ASSERT_TRUE(std::regex_match(second, b, form)) << second;
  EXPECT_LE(a[1].str(), b[1].str());
  EXPECT_EQ(std::stoull(b[2].str(), nullptr, 16), std::stoull(a[2].str(), nullptr, 16) + 1);
  for (const auto& counter : {a[2].str(), b[2].str()}) {
    EXPECT_EQ(counter, fmt::format("{:x}", std::stoull(counter, nullptr, 16))) << "no leading zeros";
  }
}

TEST(History, LimitFollowsThePrivacySettingExactly) {
  EXPECT_EQ(history_limit("zero"), 0u);
  EXPECT_EQ(history_limit("minimal"), 3u);
  for (auto other : {"balanced", "Zero", " zero", "", "minimal "}) EXPECT_EQ(history_limit(other), 200u) << other;
}

class AddHistoryEntry : public testing::Test {
 protected:
  AddHistoryEntry() {
    state.config = make_shared_guarded(Config{});
    state.history = make_shared_guarded<std::vector<HistEntry>>();
    state.last_text = make_shared_guarded<std::string>();
    state.history_path = dir.path() / "history.json";
  }
  void set_privacy(std::string privacy) { state.config->value.privacy = std::move(privacy); }
  std::vector<HistEntry>& history() { return state.history->value; }

  TempDir dir;
  DunraState state;
};

TEST_F(AddHistoryEntry, ZeroKeepsNothingButStillSetsTheLastText) {
  history() = {{"h1", "old", 1}};
  set_privacy("zero");
  add_history_entry(state, "  nový text ");
  state.history_writes->flush();
  EXPECT_EQ(state.last_text->value, "  nový text ");
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(list_file_text(state.history_path), "[]");
}

TEST_F(AddHistoryEntry, MinimalKeepsTheThreeNewestWithTheNewOneFirst) {
  history() = {{"h3", "c", 3}, {"h2", "b", 2}, {"h1", "a", 1}};
  set_privacy("minimal");
  add_history_entry(state, " d ");
  state.history_writes->flush();
  ASSERT_EQ(history().size(), 3u);
  EXPECT_EQ(history()[0].text, " d ");
  EXPECT_TRUE(history()[0].id.starts_with("h"));
  EXPECT_GT(history()[0].ts, 1600000000);
  EXPECT_EQ(history()[1], (HistEntry{"h3", "c", 3}));
  EXPECT_EQ(history()[2], (HistEntry{"h2", "b", 2}));
  EXPECT_EQ(read_history_file(state.history_path), history());
}

TEST_F(AddHistoryEntry, OtherPrivacyValuesKeepTwoHundred) {
  for (int i = 0; i < 200; ++i) history().push_back({"h", "x", i});
  set_privacy("Zero");
  add_history_entry(state, "new");
  EXPECT_EQ(history().size(), 200u);
  EXPECT_EQ(history().front().text, "new");
  EXPECT_EQ(history().back().ts, 198);
}

// The caller goes on (to the paste) while the write still waits; the file then follows.
TEST_F(AddHistoryEntry, ReturnsBeforeTheFileIsWrittenAndTheFileFollows) {
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  state.history_writes->post([&started, released] {  // the writer is busy
    started.set_value();
    released.wait();
  });
  started.get_future().wait();
  add_history_entry(state, "první");
  add_history_entry(state, "druhý");
  EXPECT_EQ(history().size(), 2u);
  EXPECT_EQ(state.last_text->value, "druhý");
  EXPECT_EQ(list_file_text(state.history_path), "<missing>");
  // Yet both are kept already: a start-up after a crash at this point finds them.
  EXPECT_EQ(history_from_text(list_file_text(dir.path() / "history.json.pending")).value_or(std::vector<HistEntry>{}),
            history());
  release.set_value();
  state.history_writes->flush();
  EXPECT_EQ(read_history_file(state.history_path), history());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history.json.pending"));
}

// A caller on its way to a paste holds the sync back: the list is staged, and synced once the
// caller lets its commit go.
TEST_F(AddHistoryEntry, TheSyncWaitsUntilTheCallerLetsItsCommitGo) {
  {
    const HistoryCommit commit = add_history_entry(state, "vložený text");
    state.history_writes->flush();  // nothing posted yet
    EXPECT_EQ(list_file_text(state.history_path), "<missing>");
    EXPECT_EQ(history_from_text(list_file_text(dir.path() / "history.json.pending")).value_or(std::vector<HistEntry>{}),
              history());
  }
  state.history_writes->flush();
  EXPECT_EQ(read_history_file(state.history_path), history());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history.json.pending"));
}

// While the file size limit is lowered, a write past it is cut short (EFBIG instead of SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// A stage that cannot go through its temporary file stages nothing, so a short write never
// reaches the staged file and the commit never puts it over a good history.
TEST_F(AddHistoryEntry, AStageThatCannotBeWrittenWholeLeavesTheFileAsItWas) {
  history() = {{"h1", "dobrý", 1}};
  ASSERT_TRUE(write_history_file(state.history_path, history()));
  const std::string good = file_text(state.history_path);
  std::filesystem::create_directory(dir.path() / "history.json.pending.tmp");  // no temporary file
  {
    FileSizeLimit limit(good.size());
    add_history_entry(state, std::string(4096, 'x'));
  }
  state.history_writes->flush();
  EXPECT_EQ(file_text(state.history_path), good);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history.json.pending"));
  EXPECT_EQ(history().size(), 2u);  // the dictation stays in memory for the next write
}

// A disk with no room for a temporary file (a folder stands in for it here) and no room for the
// list's bytes: the save fails and the file keeps every entry it had.
TEST_F(ListFiles, AFullDiskDuringADictionarySaveLeavesTheFileWhole) {
  const std::vector<DictEntry> kept{{"a", "b"}, {"c", "d"}};
  ASSERT_TRUE(write_dictionary_file(path("dictionary.json"), kept));
  const std::string good = list_file_text(path("dictionary.json"));
  std::filesystem::create_directory(path("dictionary.json.tmp"));
  {
    FileSizeLimit limit(good.size() / 2);
    auto written = write_dictionary_file(path("dictionary.json"), {{"e", std::string(4096, 'f')}});
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("open " + path("dictionary.json.tmp").string())) << written.error();
  }
  EXPECT_EQ(list_file_text(path("dictionary.json")), good);
  EXPECT_EQ(read_dictionary_file(path("dictionary.json")), kept);
}

TEST_F(ListFiles, ALinkInPlaceOfTheTemporaryFileIsReplacedNeverFollowed) {
  const auto outside = dir.path() / "outside.txt";
  write_list_file(outside, "someone else's file");
  write_list_file(path("snippets.json"), "[]");
  std::filesystem::create_symlink(outside, path("dictionary.json.tmp"));
  std::filesystem::create_symlink(outside, path("snippets.json.tmp"));
  ASSERT_TRUE(write_dictionary_file(path("dictionary.json"), {{"a", "b"}}));
  ASSERT_TRUE(write_snippets_file(path("snippets.json"), {}));
  EXPECT_EQ(list_file_text(outside), "someone else's file");
  for (auto name : {"dictionary.json", "snippets.json"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(path(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path(name).string() + ".tmp"))) << name;
  }
  EXPECT_EQ(read_dictionary_file(path("dictionary.json")), (std::vector<DictEntry>{{"a", "b"}}));
}

TEST(FailedRecordings, OnlyLowerCaseWavNamesSortedByName) {
  TempDir home;
  ScopedHome env(home.path().string());
  EXPECT_TRUE(list_failed_recordings().empty());  // no folder

  std::filesystem::create_directories(failed_dir());
  EXPECT_EQ(failed_dir(), home.path() / ".local" / "share" / "Dunra" / "failed");
  for (auto name : {"1700000002.wav", "1700000001.wav", "1700000003.WAV", "zeta.wav", ".wav", "1700000004.wav.tmp",
                    "abc.mp3"}) {
    write_list_file(failed_dir() / name, "RIFF");
  }
  std::filesystem::create_directories(failed_dir() / "1700000000.wav");
  std::vector<std::filesystem::path> expected;
  for (auto name : {"1700000000.wav", "1700000001.wav", "1700000002.wav", "zeta.wav"}) expected.push_back(failed_dir() / name);
  EXPECT_EQ(list_failed_recordings(), expected);
}

TEST(SyncedEvents, CarryTheListInFieldOrder) {
  FakeShell shell;
  App app;
  app.shell = &shell;
  ASSERT_TRUE(emit_snippets_synced(app, {{"brb", "hned"}}));
  ASSERT_TRUE(emit_dictionary_synced(app, {}));
  auto events = shell.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "dunra://snippets-synced");
  EXPECT_EQ(events[0].payload.dump(), R"([{"trigger":"brb","expansion":"hned"}])");
  EXPECT_EQ(events[1].name, "dunra://dictionary-synced");
  EXPECT_EQ(events[1].payload.dump(), "[]");

  shell.emit_works = false;
  EXPECT_FALSE(emit_dictionary_synced(app, {{"a", "b"}}));
}

}  // namespace
}  // namespace dunra
