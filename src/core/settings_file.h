#pragma once
// Reading and writing the settings record: "config.json", the compact form for the pages, and
// the four credentials, which live in the credential store, never in the file.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/config.h"
#include "support/result.h"

namespace dunra {

class CredentialStore;

Config default_config();
/// The start-up reading: defaults when the file is missing or unusable; credentials filled from
/// the store, and credentials found in an older file moved into it. Never fails.
Config load_config(const std::filesystem::path& path);
Result<Config> parse_config_text(std::string_view text);
Result<Config> parse_config_value(const nlohmann::json& value);
/// The record as an ordered JSON object (file order), the four credentials as empty texts.
nlohmann::ordered_json config_to_value(const Config& config);
/// The compact form that get_config replies.
std::string config_to_json(const Config& config);
/// A settings copy with its place in the order of writes. Take it while holding the settings lock
/// (Guarded<Config>::mutex): the writes then land in the order of the changes, and a copy made
/// before a newer one never replaces it in the file or the credential store, however late it is
/// written.
struct ConfigToWrite {
  Config config;
  std::uint64_t order = 0;
};
ConfigToWrite config_to_write(const Config& config);

/// Stores the credentials that changed, then writes the whole file through "config.json.tmp",
/// also when a credential could not be stored. Serialised process-wide; success without writing
/// when a copy taken later was already written. An unusable file is kept aside before it is first
/// overwritten. A record whose text the reader would refuse is not written: the file keeps what it
/// held. The error is the file's, else the credentials'.
Result<void> write_config_file(const std::filesystem::path& path, const ConfigToWrite& copy);
/// The same with the file's and the credentials' results apart.
struct ConfigWritten {
  Result<void> file;
  Result<void> credentials;
};
ConfigWritten write_config_parts(const std::filesystem::path& path, const ConfigToWrite& copy);
/// As above for a record no other writer shares (start-up): its order is taken now.
Result<void> write_config_file(const std::filesystem::path& path, const Config& config);

/// The process-wide credential store (set once at start-up; tests set a fake).
void set_credential_store(CredentialStore* store);
CredentialStore* credential_store();

}  // namespace dunra
