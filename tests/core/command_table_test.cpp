#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/commands.h"

namespace dunra {
namespace {

// Every command the pages may call; no other name is served.
const std::set<std::string> kAllCommands = {
    "get_config", "save_config", "open_legal", "open_settings", "close_settings", "close_onboarding",
    "complete_onboarding", "open_external", "set_overlay_style", "get_dictionary", "save_dictionary",
    "get_snippets", "save_snippets", "get_history", "update_history", "delete_history", "clear_history",
    "failed_count", "get_stats", "list_input_devices", "mic_check", "test_record", "begin_hotkey_capture",
    "cancel_hotkey_capture", "active_window_info", "retry_last_failed", "local_status", "local_download",
    "learn_correction", "learn_from_clipboard", "auth_status", "auth_logout", "auth_request_magic_link",
    "auth_google_start", "auth_poll", "fetch_server_stats", "hotkey_route_note", "chord_route_note",
    "gnome_shortcut_state", "add_gnome_shortcut", "remove_gnome_shortcut",
};

const std::set<std::string> kAsyncCommands = {
    "get_history", "get_stats", "mic_check", "test_record", "retry_last_failed", "local_download",
    "auth_request_magic_link", "auth_google_start", "auth_poll", "fetch_server_stats", "save_config", "auth_logout",
};

// The list commands: off the main thread, in call order.
const std::set<std::string> kInOrderCommands = {
    "get_dictionary", "save_dictionary", "get_snippets", "save_snippets", "update_history", "delete_history",
    "clear_history",
};

// What the program serves so far; the other names of kAllCommands come with their subsystems.
const std::set<std::string> kServed = {
    "get_config", "save_config", "open_legal", "open_settings", "close_settings", "close_onboarding",
    "complete_onboarding", "open_external", "get_dictionary", "save_dictionary", "get_snippets",
    "save_snippets", "get_history", "update_history", "delete_history", "clear_history", "failed_count",
    "get_stats", "set_overlay_style", "list_input_devices", "mic_check", "test_record", "begin_hotkey_capture",
    "cancel_hotkey_capture", "active_window_info", "retry_last_failed", "local_status", "local_download",
    "learn_correction", "learn_from_clipboard",
    "auth_status", "auth_logout", "auth_request_magic_link", "auth_google_start", "auth_poll", "fetch_server_stats",
    "hotkey_route_note", "chord_route_note", "gnome_shortcut_state", "add_gnome_shortcut", "remove_gnome_shortcut",
};

TEST(CommandTable, ServesExactlyTheRegisteredNamesAndRunsAsyncOnesOnTheRuntime) {
  ASSERT_EQ(kAllCommands.size(), 41u);
  ASSERT_TRUE(std::ranges::includes(kAllCommands, kServed));
  CommandTable table;
  register_core_commands(table);
  register_capture_commands(table);
  register_pipeline_commands(table);
  register_account_commands(table);
  auto names = table.names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), kServed);
  for (const auto& name : names) {
    EXPECT_EQ(table.find(name)->runs == CommandRuns::Async, kAsyncCommands.contains(name)) << name;
    EXPECT_EQ(table.find(name)->runs == CommandRuns::InOrder, kInOrderCommands.contains(name)) << name;
  }
}

}  // namespace
}  // namespace dunra
