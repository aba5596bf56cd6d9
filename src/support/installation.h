#pragma once
// The layout of an installation of its own, as `cmake --install` makes it: the program and every
// file a release changes in P/lib/dunra/, which carries a marker file that says an update may
// replace the folder, and P/bin/dunra a symbolic link to the program. Values; any thread.
#include <filesystem>
#include <string_view>

namespace dunra {

/// The marker's name, in the installation folder and at the top of every update archive.
inline constexpr std::string_view kSelfUpdateMarker = ".dunra-self-update";

/// The file the Debian package puts in its installation folder in place of the marker: that copy
/// is updated by the package manager.
inline constexpr std::string_view kPackageManagedMarker = ".dunra-package-managed";

/// Whether `folder` holds the marker as a regular file (a link does not count).
bool carries_self_update_marker(const std::filesystem::path& folder);

/// The name that keeps starting `program` across updates: P/bin/<name> when `program` is
/// P/lib/dunra/<name> of a marked installation and that link leads to it; else `program`.
std::filesystem::path stable_launcher(const std::filesystem::path& program);

}  // namespace dunra
