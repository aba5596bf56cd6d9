#!/usr/bin/env bash
# scripts/install-deps run installs only what building and running the program need: every
# library package of the run list owns a file that a build of the program alone (no tests) finds,
# every other one has its use named below, and no package that only a test uses is in it.
#   tests/packaging/install_lists_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "${1:?usage: install_lists_test.sh SOURCE_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0
fault() { echo "FAULT: $*" >&2; faults=$((faults + 1)); }

# Tools and runtime files the program's build or the program itself uses.
declare -A uses=(
  [build-essential]="the compiler" [cmake]="the build" [ninja-build]="the build" [ccache]="the build's cache"
  [pkg-config]="the build finds the libraries" [locales]="the Czech locale the program speaks"
  [ca-certificates]="every outside connection" [brotli]="the embedded pages are compressed at build time"
  [nodejs]="the pages are built with node" [gstreamer1.0-pulseaudio]="the onboarding's microphone meter"
  [dbus]="the session bus of the run script" [xdg-utils]="links and files opened with xdg-open"
  [fonts-noto-color-emoji]="the pages' emoji" [fonts-dejavu-core]="Greek and Cyrillic texts"
  [fonts-noto-cjk]="the Japanese, Korean and Chinese interface"
  [libwayland-bin]="wayland-scanner makes the Wayland protocols' code at build time"
  [wayland-protocols]="xdg-shell, which the layer shell's generated code refers to"
  [plasma-wayland-protocols]="KWin's fake input, whose code wayland-scanner makes at build time"
)
test_only=(clang-16 libclang-rt-16-dev chromium npm xterm xfce4-terminal xvfb matchbox-window-manager
  espeak-ng sox xdotool minisign libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  pulseaudio gnome-keyring libsecret-tools lintian kwin-wayland mutter xdg-desktop-portal xdg-desktop-portal-gnome)

run_list=$(DISPLAY=:0 "$source_dir/scripts/install-deps" --list run)
for p in "${test_only[@]}"; do
  if grep -qx "$p" <<<"$run_list"; then fault "the test-only package $p is in the run list"; fi
done

# The packages that own the files a build of the program alone found.
cmake -S "$source_dir" -B "$work/build" -G Ninja -DDUNRA_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fault "the program alone does not configure"; exit 1; }
grep -oE '=/usr/[^;]+' "$work/build/CMakeCache.txt" | cut -c2- | sort -u >"$work/found"
while read -r module; do
  pkg-config --variable=pcfiledir "$module" 2>/dev/null | sed "s|\$|/$module.pc|"
done < <(sed -n 's/^__pkg_config_arguments_[A-Z_]*:INTERNAL=//p' "$work/build/CMakeCache.txt" |
  tr ';' '\n' | grep -vE '^(REQUIRED|IMPORTED_TARGET|QUIET)$' | sed 's/[<>=].*//') >>"$work/found"
# Files of no package (the build's own) are left out.
owners=$({ xargs -r dpkg -S <"$work/found" 2>/dev/null || true; } | cut -d: -f1 | tr ',' '\n' | sed 's/ //g' | sort -u)

# A package, or the versioned one it stands for (libboost-dev for libboost1.74-dev), owns a file.
owns_found() {
  grep -qx "$1" <<<"$owners" && return 0
  dpkg-query -W -f='${Depends}' "$1" 2>/dev/null | tr ',|' '\n\n' | awk '{print $1}' | grep -qxFf - <(echo "$owners")
}

for p in $run_list; do
  if [[ $p == *-dev ]]; then
    if ! owns_found "$p"; then fault "$p is in the run list, but the program's build finds nothing of it"; fi
  elif [[ -z "${uses[$p]:-}" ]]; then
    fault "$p is in the run list with no use named by this test"
  fi
done
if ((faults)); then exit 1; fi
echo "install lists: every package of the run list serves the program, and none only a test"
