#pragma once
// Which application is in front, and the writing-style category it belongs to.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace dunra {

struct App;

struct FrontmostApp {
  std::string bundle_id;  // lower-cased application identifier; empty when unknown
  std::string name;  // the application's display name, unchanged
};

FrontmostApp frontmost_app(App& app);
/// "email", "dev", "work", "casual" or "other".
std::string context_for_bundle(std::string_view bundle_id);
/// The reply of active_window_info: {app, context, title}.
nlohmann::ordered_json active_window_info(App& app);

}  // namespace dunra
