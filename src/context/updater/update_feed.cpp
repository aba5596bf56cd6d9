#include "context/updater/update_feed.h"

#include <fmt/format.h>

#include "support/json_reader.h"
#include "support/semver.h"

namespace dunra {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string_view machine_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
#error "unknown machine: name it for the update feed"
#endif
}

// A member that may be missing or null; otherwise it must be text.
Result<std::string> optional_text(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return fail(fmt::format("`{}` is {}, not text", name, describe_json_value(*it)));
  return it->get<std::string>();
}

Result<std::string> required_text(const nlohmann::json& object, const char* name, std::string_view platform) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    return fail(fmt::format("the release's download for {} has no `{}`", platform, name));
  }
  if (!it->is_string()) return fail(fmt::format("`{}` is {}, not text", name, describe_json_value(*it)));
  return it->get<std::string>();
}

// The platform's download: from `platforms`, the first key found, else the top level.
Result<const nlohmann::json*> platform_entry(const nlohmann::json& release, const FeedTarget& target) {
  auto platforms = release.find("platforms");
  if (platforms == release.end()) return &release;
  if (!platforms->is_object()) return fail("`platforms` is " + describe_json_value(*platforms) + ", not a map");
  std::string plain = fmt::format("{}-{}", target.target, target.arch);
  for (const std::string& key : {plain + "-app", plain}) {
    auto found = platforms->find(key);
    if (found == platforms->end()) continue;
    if (!found->is_object()) return fail(fmt::format("`platforms.{}` is {}, not a map", key, describe_json_value(*found)));
    return &*found;
  }
  return fail(fmt::format("the release has no download for {}", plain));
}

Result<Release> read_release(const nlohmann::json& body, const FeedTarget& target) {
  if (!body.is_object()) return fail("the release is " + describe_json_value(body) + ", not a map");
  auto version = body.find("version");
  if (version == body.end() || !version->is_string()) return fail("the release has no text `version`");
  if (auto parsed = parse_semver(version->get<std::string>()); !parsed) return fail(parsed.error());
  Release release;
  release.version = version->get<std::string>();
  auto notes = optional_text(body, "notes");
  auto date = optional_text(body, "pub_date");
  if (!notes) return fail(notes.error());
  if (!date) return fail(date.error());
  release.notes = *notes;
  release.pub_date = *date;
  auto entry = platform_entry(body, target);
  if (!entry) return fail(entry.error());
  std::string platform = fmt::format("{}-{}", target.target, target.arch);
  auto url = required_text(**entry, "url", platform);
  if (!url) return fail(url.error());
  auto signature = required_text(**entry, "signature", platform);
  if (!signature) return fail(signature.error());
  release.url = *url;
  release.signature = *signature;
  return release;
}

bool newer_than_running(const Release& release, const FeedTarget& target) {
  auto offered = parse_semver(release.version);
  auto running = parse_semver(target.current_version);
  return offered && running && *offered > *running;
}

Result<std::optional<Release>> ask_endpoint(const http::Client& client, const std::string& endpoint,
                                            const FeedTarget& target) {
  std::string url = fill_endpoint(endpoint, target);
  if (!url.starts_with("https://")) return fail("the update feed must be an https address: " + url);
  auto reply = client.send(http::Request::get(url).header("Accept", "application/json"));
  if (!reply) return fail("the update check failed: " + reply.error().text);
  auto release = read_feed_reply(*reply, target);
  if (!release || !*release || newer_than_running(**release, target)) return release;
  return std::nullopt;
}

}  // namespace

FeedTarget this_build_target(std::string current_version) {
  return FeedTarget{"linux", std::string(machine_name()), std::move(current_version)};
}

std::string fill_endpoint(std::string_view endpoint, const FeedTarget& target) {
  std::string url(endpoint);
  for (auto [name, value] : {std::pair<std::string_view, const std::string&>{"current_version", target.current_version},
                             {"target", target.target},
                             {"arch", target.arch}}) {
    url = replace_all(std::move(url), fmt::format("{{{{{}}}}}", name), value);
    url = replace_all(std::move(url), fmt::format("%7B%7B{}%7D%7D", name), value);
  }
  return url;
}

Result<std::optional<Release>> read_feed_reply(const http::Response& reply, const FeedTarget& target) {
  if (reply.status == 204) return std::nullopt;
  if (!reply.success()) return fail("the update feed answered " + http::status_text(reply.status));
  auto body = read_json(reply.body);
  if (!body) return fail("the update feed's reply is not JSON: " + body.error());
  auto release = read_release(*body, target);
  if (!release) return fail("the update feed's reply is not a valid release: " + release.error());
  return *release;
}

Result<std::optional<Release>> check_feed(const http::Client& client, const std::vector<std::string>& endpoints,
                                          const FeedTarget& target) {
  Result<std::optional<Release>> outcome = fail("no update feed is set");
  for (const std::string& endpoint : endpoints) {
    outcome = ask_endpoint(client, endpoint, target);
    if (outcome) break;
  }
  return outcome;
}

}  // namespace dunra
