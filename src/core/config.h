#pragma once
// The settings record and its nested writing styles, in the order of "config.json".
#include <nlohmann/json.hpp>
#include <string>

namespace dunra {

struct StylePref {
  std::string tone = "casual";     // "formal" | "casual" | "extra_casual"
  std::string length = "natural";  // "direct" | "natural" | "thorough"
  bool operator==(const StylePref&) const = default;
};

struct StyleMatching {
  StylePref email{"formal", "natural"};
  StylePref work{};
  StylePref casual{"extra_casual", "natural"};
  StylePref dev{};
  StylePref other{};
  bool operator==(const StyleMatching&) const = default;
};

inline constexpr const char* kDefaultBackendUrl = "https://api.dunra.app";

struct Config {
  std::string hotkey = "F8";
  std::string language = "cs";
  bool cleanup = true;
  std::string soniox_key;     // credential
  std::string anthropic_key;  // credential
  std::string provider = "groq";
  std::string groq_key;  // credential
  bool autostart = true;
  std::string asr = "groq";
  std::string tone = "informal";
  bool paragraphs = false;
  std::string accent = "#D81E2B";
  bool auto_learn = true;
  bool onboarded = false;
  std::string privacy = "balanced";
  StyleMatching style{};
  bool interaction_sounds = true;
  bool auto_duck = false;
  bool mute_notifications = false;
  bool command_mode = false;
  std::string ui_language = "cs";
  std::string backend_url = kDefaultBackendUrl;
  std::string auth_token;  // credential
  std::string auth_email;
  nlohmann::json last_server_stats = nullptr;
  bool stats_seeded = false;
  std::string input_device;
  std::string hotkey_mode = "hold";
  double overlay_scale = 1.0;
  double overlay_opacity = 1.0;
  std::string device_id;
  std::string auth_origin;  // the service origin that issued auth_token
  bool operator==(const Config&) const = default;
};

}  // namespace dunra
