#pragma once
// The update feed: the address asked, the release it answers with, and whether that release is
// newer than the running version. Blocking; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http.h"
#include "support/result.h"

namespace dunra {

/// What the feed is asked about: the operating system, the processor and the running version.
struct FeedTarget {
  std::string target;  // "linux"
  std::string arch;    // "x86_64", "aarch64"
  std::string current_version;
};

/// This build's target: "linux", the build's machine name, and `current_version`.
FeedTarget this_build_target(std::string current_version);

struct Release {
  std::string version;
  std::string notes;     // empty when the feed gave none
  std::string pub_date;  // as the feed wrote it, empty when none
  std::string url;       // the update archive
  std::string signature; // the minisign signature file, Base64-encoded
};

/// The endpoint with {{current_version}}, {{target}} and {{arch}} replaced, both raw and
/// percent-encoded ("%7B%7Btarget%7D%7D").
std::string fill_endpoint(std::string_view endpoint, const FeedTarget& target);

/// The release in a feed reply: nullopt for 204, else a 2xx JSON release whose platform is found
/// under "<target>-<arch>-app" or "<target>-<arch>" (or at the top level) with `url` and
/// `signature`. Other statuses and bodies fail.
Result<std::optional<Release>> read_feed_reply(const http::Response& reply, const FeedTarget& target);

/// Asks the endpoints in turn (https only) until one answers; a release that is not newer than
/// the running version is no update.
Result<std::optional<Release>> check_feed(const http::Client& client, const std::vector<std::string>& endpoints,
                                          const FeedTarget& target);

}  // namespace dunra
