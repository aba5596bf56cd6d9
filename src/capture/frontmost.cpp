#include "capture/frontmost.h"

#include <array>
#include <string_view>
#include <vector>

#include "core/app.h"
#include "core/commands.h"
#include "platform/frontmost.h"
#include "support/unicode.h"

namespace dunra {
namespace {

struct CategoryRow {
  std::string_view category;
  std::vector<std::string_view> entries;
};

// Tested row by row; the first entry found anywhere in the identifier decides.
const std::array<CategoryRow, 4> kCategories{{
    {"email", {"microsoft.outlook", "mail.app", "apple.mail", "thunderbird", "airmail", "spark",
               "mail.google.com", "readdle.spark"}},
    {"dev", {"vscode", "microsoft.vscode", "cursor", "antigravity", "windsurf", "codeium",
             "jetbrains", "intellij", "pycharm", "webstorm", "rider", "clion", "rustrover",
             "goland", "phpstorm", "xcode", "apple.dt.xcode", "sublime", "nova", "zed",
             "zedindustries", "warp", "iterm", "terminal", "claude.code", "anthropic.claude"}},
    {"work", {"slack", "microsoft.teams", "discord", "notion", "linear", "zoom", "webex",
              "ringcentral"}},
    {"casual", {"whatsapp", "messenger", "telegram", "signal", "apple.messages", "mobilesms",
                "threema", "viber"}},
}};

}  // namespace

FrontmostApp frontmost_app(App& app) {
  if (!app.frontmost) return {};
  auto window = app.frontmost->frontmost();
  if (!window) return {};
  return {unicode::ascii_lower(window->app_id), window->name};
}

std::string context_for_bundle(std::string_view bundle_id) {
  for (const auto& row : kCategories) {
    for (auto entry : row.entries) {
      if (bundle_id.find(entry) != std::string_view::npos) return std::string(row.category);
    }
  }
  return "other";
}

nlohmann::ordered_json active_window_info(App& app) {
  auto front = frontmost_app(app);
  nlohmann::json reply{{"app", front.bundle_id},
                       {"context", context_for_bundle(front.bundle_id)},
                       {"title", front.name}};
  return reply;
}

}  // namespace dunra
