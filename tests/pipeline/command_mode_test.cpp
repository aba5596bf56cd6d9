#include "pipeline/command_mode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_frontmost.h"
#include "fakes/fake_shell.h"
#include "fakes/inline_runtime.h"
#include "pipeline/command_service.h"
#include "pipeline/fake_command_service.h"
#include "pipeline/fake_focused_app.h"
#include "pipeline/pipeline_test_env.h"

namespace dunra {

using namespace std::chrono_literals;
using ::testing::Contains;

TEST(CommandInstruction, Table) {
  struct Case {
    const char* text;
    std::optional<std::string> instruction;
  };
  const Case cases[] = {
      {"Příkaz: přelož do angličtiny", "přelož do angličtiny"},
      {"příkazy jsou", std::nullopt},
      {"příkaz", std::nullopt},
      {"příkaz!", std::nullopt},
      {"COMMAND make it shorter", "make it shorter"},
      {"command, příkaz", "příkaz"},
      {"  prikaz zkrať to  ", "zkrať to"},
      {"PŘÍKAZ zkrať", "zkrať"},
      {"príkaz skráť", "skráť"},
      {"Befehl: kürzer", "kürzer"},
      {"polecenie popraw", "popraw"},
      {"Dunro, oprav chyby", "oprav chyby"},
      {"dunra 2 věty", "2 věty"},
      {"commander keen", std::nullopt},
      {"udělej příkaz", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_command_instruction(c.text), c.instruction) << c.text;
}

TEST(CommandServiceBody, RequestAndReply) {
  EXPECT_EQ(command_reply_text(R"({"text":"Hi"})"), "Hi");
  EXPECT_EQ(command_reply_text(R"({"text":" Hi ","message":"x"})"), " Hi ");
  EXPECT_FALSE(command_reply_text(R"({"message":"nope"})"));
  EXPECT_FALSE(command_reply_text(R"({"text":5})"));
  EXPECT_FALSE(command_reply_text(R"(["text"])"));
  EXPECT_FALSE(command_reply_text("<html>"));
}

struct CommandMode : ::testing::Test {
  PrivateDataDir data;
  FakeShell shell;
  FakeClock clock;
  InlineRuntime runtime;
  FakeClipboard clipboard;
  FakeFocusedApp desktop{clipboard};
  FakeCommandService service;
  App app;
  Config settings;
  CommandMode() {
    app.shell = &shell;
    app.clock = &clock;
    app.runtime = &runtime;
    app.clipboard = &clipboard;
    app.injector = &desktop;
    app.state = std::make_shared<DunraState>();
    app.state->recording = std::make_shared<std::atomic<bool>>(true);
    shell.set_visible("overlay", true);
    (void)clipboard.write_text("older clipboard text");
  }
  void run() { run_command_mode(app, settings, "make it shorter", service); }
  std::vector<std::string> states() {
    std::vector<std::string> out;
    for (const auto& e : shell.events()) {
      if (e.name == "dunra://state" || e.name == "dunra://error") out.push_back(e.payload.get<std::string>());
    }
    return out;
  }
  /// Whether the overlay was shown when "dunra://error" went out.
  std::optional<bool> overlay_during_error() {
    for (const auto& e : shell.events()) {
      if (e.name == "dunra://error") return e.overlay_visible;
    }
    return std::nullopt;
  }
};

TEST_F(CommandMode, SelectionIsRewrittenAndPastedBack) {
  desktop.selection = "a long selected text";
  service.reply = std::string("  short text \n");
  run();
  ASSERT_EQ(service.calls.size(), 1u);
  EXPECT_EQ(service.calls[0].selection, "a long selected text");
  EXPECT_EQ(service.calls[0].instruction, "make it shorter");
  EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"copy", "paste short text"}));
  EXPECT_EQ(states(), (std::vector<std::string>{"cleanup", "done"}));
  EXPECT_FALSE(shell.window("overlay").visible);
  EXPECT_FALSE(app.state->recording->load());
  EXPECT_EQ(clock.sleeps(), (std::vector<Clock::Duration>{60ms, 150ms, 45ms}));
}

// A terminal reads Control+C as an interrupt: its selection is read from PRIMARY with no chord,
// and the rewrite goes back by the selection paste.
TEST_F(CommandMode, InATerminalTheMarkedTextIsTakenWithoutAnyChord) {
  FakeFrontmost front;
  front.window = xterm_window();
  app.frontmost = &front;
  struct Case {
    std::optional<std::string> marked;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"make all", {"paste short text"}},
      {" \n ", {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marked.value_or("(none)"));
    FakeFocusedApp terminal{clipboard};
    app.injector = &terminal;
    clipboard.marked = c.marked;
    service.calls.clear();
    service.reply = std::string("short text");
    app.state->recording->store(true);
    run();
    EXPECT_EQ(terminal.calls(), c.calls);
    EXPECT_EQ(service.calls.size(), c.calls.size());
    if (!service.calls.empty()) {
      EXPECT_EQ(service.calls[0].selection, "make all");
    }
    EXPECT_FALSE(app.state->recording->load());
  }
}

TEST_F(CommandMode, StaleClipboardIsNeverSentWhenNothingIsSelected) {
  run();
  EXPECT_TRUE(service.calls.empty());
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(states(), std::vector<std::string>{"done"});
  EXPECT_FALSE(shell.window("overlay").visible);
  EXPECT_FALSE(app.state->recording->load());
}

TEST_F(CommandMode, SelectionEqualToTheClipboardCountsWhenTheClipboardChanged) {
  desktop.selection = "older clipboard text";
  run();
  ASSERT_EQ(service.calls.size(), 1u);
  EXPECT_EQ(service.calls[0].selection, "older clipboard text");
}

TEST_F(CommandMode, BlankSelectionIsNoSelection) {
  desktop.selection = " \n ";
  run();
  EXPECT_TRUE(service.calls.empty());
  EXPECT_EQ(states(), std::vector<std::string>{"done"});
}

TEST_F(CommandMode, FailedServiceCallPastesNothingAndEndsWithError) {
  desktop.selection = "selected";
  service.reply = fail("command: reply is not JSON");
  ::testing::internal::CaptureStderr();
  run();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(states(), (std::vector<std::string>{"cleanup", "error", "net"}));
  EXPECT_EQ(overlay_during_error(), true);
  EXPECT_FALSE(app.state->recording->load());
  EXPECT_EQ(clock.sleeps().back(), 2800ms);
  EXPECT_FALSE(shell.window("overlay").visible);
  EXPECT_TRUE(data.log_lines().empty());  // command mode writes no log line
}

TEST_F(CommandMode, EmptyResultPastesNothingWithoutDone) {
  desktop.selection = "selected";
  service.reply = std::string("   ");
  run();
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(states(), std::vector<std::string>{"cleanup"});
  EXPECT_FALSE(shell.window("overlay").visible);
  EXPECT_FALSE(app.state->recording->load());
}

TEST_F(CommandMode, FailedPasteEndsWithError) {
  desktop.selection = "selected";
  clipboard.writable = false;
  ::testing::internal::CaptureStderr();
  run();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Dunra paste error: clipboard owned by nobody\n");
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(states(), (std::vector<std::string>{"cleanup", "error", "net"}));
  EXPECT_EQ(overlay_during_error(), true);
  EXPECT_FALSE(shell.window("overlay").visible);
  EXPECT_THAT(data.log_lines(), Contains("paste error: clipboard owned by nobody"));
}

TEST_F(CommandMode, ARewriteNoChordCanTypeIsLeftCopied) {
  desktop.selection = "selected";
  service.during = [this] { desktop.reachable = false; };  // the focus moved on meanwhile
  run();
  EXPECT_TRUE(desktop.pastes().empty());
  EXPECT_EQ(clipboard.text, service.reply.value());
  EXPECT_EQ(states(), (std::vector<std::string>{"cleanup", "error", "copied"}));
  EXPECT_EQ(overlay_during_error(), true);
}

}  // namespace dunra
