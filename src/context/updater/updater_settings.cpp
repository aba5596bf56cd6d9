#include "context/updater/updater_settings.h"

#include "context/updater/update_key.h"

#include <cstdlib>
#include <string_view>

namespace dunra {
namespace {

constexpr std::string_view kFeedBase = "https://api.dunra.app";
constexpr std::string_view kFeedPath = "/api/dunra/update/{{target}}/{{arch}}/{{current_version}}";

std::string feed_base() {
  const char* replaced = std::getenv("DUNRA_UPDATE_URL");
  std::string base = replaced && *replaced ? replaced : std::string(kFeedBase);
  while (base.ends_with('/')) base.pop_back();
  return base;
}

}  // namespace

UpdaterSettings updater_settings() {
  return UpdaterSettings{
      .active = true,
      .dialog = false,
      .endpoints = {feed_base() + std::string(kFeedPath)},
      .pubkey = std::string(built_in_update_key()),
  };
}

}  // namespace dunra
