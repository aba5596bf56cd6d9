// The update feed's reply as the updater reads it, and the version order it decides by. The
// input's first three lines are also taken as versions: the order must be irreflexive,
// antisymmetric and transitive on whatever parses.
#include <vector>

#include "context/updater/update_feed.h"
#include "fuzz/fuzz_check.h"
#include "support/semver.h"

using namespace dunra;

namespace {

std::vector<SemVer> versions_in(std::string_view text) {
  std::vector<SemVer> versions;
  const auto lines = fuzz::lines_of(text);
  for (std::size_t k = 0; k < std::min<std::size_t>(lines.size(), 3); ++k) {
    if (auto version = parse_semver(lines[k])) versions.push_back(std::move(*version));
  }
  return versions;
}

void check_order(const std::vector<SemVer>& v) {
  for (const auto& a : v) {
    fuzz::check(!(a < a) && a == a, "the version order is irreflexive");
    for (const auto& b : v) {
      fuzz::check(!(a < b && b < a), "the version order is antisymmetric");
      fuzz::check((a == b) == (b == a) && (a < b) == (b > a), "the version order is symmetric in its equality");
      for (const auto& c : v) {
        if (a < b && b < c) fuzz::check(a < c, "the version order is transitive");
        if (a == b && b == c) fuzz::check(a == c, "version equality is transitive");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::text_of(data, size);
  const FeedTarget target{"linux", "x86_64", "1.2.0"};
  for (int status : {200, 204, 404}) {
    http::Response reply;
    reply.status = status;
    reply.body = text;
    auto release = read_feed_reply(reply, target);
    if (release && *release) {
      fuzz::check(status == 200, "only a 2xx reply offers a release");
      fuzz::check(parse_semver((*release)->version).has_value(), "an offered release has a version");
    }
  }
  (void)fill_endpoint(text, target);
  check_order(versions_in(text));
  return 0;
}
