#pragma once
// Installing one release: the download streamed to disk with its progress events, the
// signature check, the unpacking and the swap of the installation folder. Blocking; any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "context/updater/update_feed.h"
#include "support/http.h"
#include "support/minisign.h"
#include "support/result.h"

namespace dunra {

/// One report of the download, as the pages receive it:
/// {"event": "Started", "data": {"contentLength": n}} (n only when announced),
/// {"event": "Progress", "data": {"chunkLength": n}}, {"event": "Finished"}.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started
  std::size_t chunk_length = 0;                 // Progress

  nlohmann::ordered_json to_json() const;
};

/// The largest archive accepted.
inline constexpr std::uint64_t kMaxUpdateBytes = 512ull * 1024 * 1024;

/// Downloads `release`'s archive (reporting to `on_event` in order), checks its signature with
/// `key` (and, when its trusted comment names a "version:" or a "target:", that they are the
/// release's and `target`, as "linux-x86_64"), unpacks it beside `installation`, runs the new
/// program with --version, syncs it to the disk and puts it in the place of `installation`, the
/// folder that holds `program_name`; the caller has made sure that an update may replace it
/// (why_not_self_updating). The archive must hold that program and the self-update marker.
/// Every failure leaves `installation` as it was and removes what was made beside it.
Result<void> install_release(const http::Client& client, const Release& release, const minisign::PublicKey& key,
                             std::string_view target, const std::filesystem::path& installation,
                             const std::filesystem::path& program_name,
                             const std::function<void(const DownloadEvent&)>& on_event);

}  // namespace dunra
