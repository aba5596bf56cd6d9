#include "app/update_calls.h"

#include <gtest/gtest.h>

#include "context/updater/updater.h"
#include "fakes/test_app.h"

namespace dunra {
namespace {

// With no feed to reach, the calls show where they run and how they answer.
Updater unreachable_updater() {
  return Updater(UpdaterSettings{true, false, {"http://127.0.0.1:9/feed"}, ""}, "0.6.6", "/opt/dunra/dunra");
}

TEST(UpdateCalls, CheckAndInstallRunOnTheBlockingPoolAndAnswerOnce) {
  TestApp t;
  Updater updater = unreachable_updater();
  UpdateCalls calls = make_update_calls(t.app, updater);
  std::vector<CommandReply> replies;
  std::vector<nlohmann::ordered_json> events;
  calls.check([&](CommandReply r) { replies.push_back(std::move(r)); });
  t.runtime.drain();
  calls.download_and_install([&](nlohmann::ordered_json e) { events.push_back(std::move(e)); },
                             [&](CommandReply r) { replies.push_back(std::move(r)); });
  t.runtime.drain();
  EXPECT_EQ(t.runtime.spawned_blocking(), 2);
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_FALSE(replies[0]);
  EXPECT_EQ(replies[0].error(), "the update feed must be an https address: http://127.0.0.1:9/feed");
  ASSERT_FALSE(replies[1]);
  EXPECT_EQ(replies[1].error(), "no update was found to install; check first");
  EXPECT_TRUE(events.empty());
}

TEST(UpdateCalls, RelaunchStartsTheInstalledProgramThenExitsWithZero) {
  TestApp t;
  Updater updater = unreachable_updater();
  UpdateCalls calls = make_update_calls(t.app, updater);
  std::vector<CommandReply> replies;
  calls.relaunch([&](CommandReply r) { replies.push_back(std::move(r)); });
  EXPECT_EQ(t.journal.calls(), std::vector<std::string>{"relaunch /opt/dunra/dunra"});
  EXPECT_EQ(t.shell.exit_code, 0);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0]);

  // A program that cannot be started: the process stays, the page is told.
  t.desktop.relaunch_error = "the program /opt/dunra/dunra cannot be started: No such file or directory";
  t.shell.exit_code.reset();
  calls.relaunch([&](CommandReply r) { replies.push_back(std::move(r)); });
  EXPECT_FALSE(t.shell.exit_code);
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_FALSE(replies[1]);
  EXPECT_EQ(replies[1].error(), *t.desktop.relaunch_error);
}

}  // namespace
}  // namespace dunra
