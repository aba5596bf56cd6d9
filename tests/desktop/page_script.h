#pragma once
// Running script in a page of a real web view from a desktop test. Main thread.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "desktop/program_under_test.h"

namespace dunra::desktop_test {

// Runs `body` as an async function in the page and returns its JSON result.
inline nlohmann::json call_js(WebKitWebView* view, const std::string& body) {
  struct Out {
    bool done = false;
    nlohmann::json value;
  } out;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          out->value = {{"js_error", error->message}};
          g_error_free(error);
        } else if (value && !jsc_value_is_undefined(value)) {
          char* json = jsc_value_to_json(value, 0);
          out->value = nlohmann::json::parse(json ? json : "null");
          g_free(json);
        }
        if (value) g_object_unref(value);
        out->done = true;
      },
      &out);
  EXPECT_TRUE(spin_until([&] { return out.done; }, 10s)) << body;
  return out.value;
}

}  // namespace dunra::desktop_test
