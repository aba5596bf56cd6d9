#pragma once
// The page bridge of the GTK shell: the script every page of our own scheme gets as
// `window.dunra`, the message handler that answers it, and the navigation rule. Main thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace dunra {

inline constexpr const char* kPageScheme = "dunra";
inline constexpr const char* kPageOrigin = "dunra://app/";

struct PageBridge {
  CommandDispatcher dispatcher;
  /// The operations a page may call; every other one is refused.
  std::vector<std::string> page_operations;
  std::string version;
  UpdateCalls updates;
  /// Runs a function on the main thread (the shell's post_main).
  std::function<bool(std::function<void()>)> post_main;
};

/// A user content manager with the bridge script and its reply handler; `bridge` must outlive it.
WebKitUserContentManager* make_bridge_content(PageBridge* bridge, WebKitWebView** view_slot);

/// Refuses every navigation away from our own scheme and every new window.
void refuse_foreign_navigation(WebKitWebView* view);

/// An event's payload as the JSON text the pages receive (made once for all the views).
std::string event_payload_text(const nlohmann::ordered_json& payload);

/// Delivers one event with its payload's JSON text to the page in `view` when it is one of ours.
void deliver_event(WebKitWebView* view, const std::string& event, const std::string& payload_text);

/// Runs the async function `body` in the page of `view` with the a{sv} `arguments` (a floating
/// reference is taken over) and hands its result to `done` when one is given.
void call_page_function(WebKitWebView* view, const char* body, GVariant* arguments, GAsyncReadyCallback done,
                        gpointer data);

bool is_own_page_uri(const char* uri);

/// Whether a page may capture media: the microphone alone, only in the window that records (the
/// onboarding's level meter) and only while it shows our own page; never a camera or the screen.
bool microphone_allowed(bool window_records, const char* uri, bool audio, bool video_or_screen);

}  // namespace dunra
