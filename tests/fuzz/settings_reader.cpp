// The settings reader in both forms: the file's text, and a value as the pages hand it over.
// A record it accepts is written and read back unchanged (credentials are written empty).
#include "core/settings_file.h"
#include "fuzz/fuzz_check.h"

using namespace dunra;

namespace {

Config without_credentials(Config config) {
  config.soniox_key.clear();
  config.anthropic_key.clear();
  config.groq_key.clear();
  config.auth_token.clear();
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::text_of(data, size);
  if (auto config = parse_config_text(text)) {
    auto again = parse_config_text(config_to_json(*config));
    fuzz::check(again && *again == without_credentials(*config), "the compact form reads back");
  }
  // The value form meets what another parser let through, as the page bridge does.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded()) (void)parse_config_value(value);
  return 0;
}
