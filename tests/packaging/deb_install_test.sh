#!/usr/bin/env bash
# The Debian package as a user gets it, inside the test desktop: built, checked as Debian checks
# packages, installed with apt, started from /usr/bin, and removed again without a trace. It
# installs into this machine, so it needs root (CI runs as root); the machine is left as it was.
#   scripts/test-desktop tests/packaging/deb_install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: deb_install_test.sh BUILD_DIR}" && pwd)
if [[ $(id -u) -ne 0 ]]; then
  echo "deb install: skipped, installing a package needs root"
  exit 0
fi
if dpkg-query -W -f='${Status}' dunra 2>/dev/null | grep -q "install ok installed"; then
  echo "FAULT: a dunra package is installed already; this test would replace it" >&2
  exit 1
fi
faults=0
fault() { echo "FAULT: $*" >&2; faults=$((faults + 1)); }
dunra_pid=
cleanup() {
  [[ -n "$dunra_pid" ]] && kill -KILL "$dunra_pid" 2>/dev/null
  if dpkg-query -W dunra >/dev/null 2>&1; then apt-get remove -y -qq --purge dunra >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT

cmake --build "$build" --target deb >/dev/null
deb=$(ls "$build"/dunra_*_"$(dpkg --print-architecture)".deb)

# Lintian: no errors (its warnings are printed).
if ! lintian --fail-on error "$deb" >"$build/deb-lintian.txt" 2>&1; then fault "lintian finds errors in $deb"; fi
grep -v "running with root privileges" "$build/deb-lintian.txt" || true

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
mapfile -t files < <(dpkg -L dunra)
for f in "${files[@]}"; do
  case "$f" in
    /. | /usr | /usr/*) ;;
    *) fault "the package installs $f outside /usr" ;;
  esac
  if [[ "$f" == *"$build"* || "$f" == */work/* ]]; then fault "the package names a build path: $f"; fi
done
if ! [[ -x /usr/bin/dunra ]]; then fault "/usr/bin/dunra is not a program"; fi
if [[ -e /usr/lib/dunra/.dunra-self-update ]]; then fault "the package carries the self-update marker"; fi
if ! [[ -f /usr/lib/dunra/.dunra-package-managed ]]; then fault "the package does not say that the package manager updates it"; fi
if ! [[ -f /usr/share/doc/dunra/copyright ]]; then fault "no /usr/share/doc/dunra/copyright"; fi
if readelf -S /usr/lib/dunra/dunra | grep -qE "\.(symtab|debug_)"; then fault "the program is not stripped"; fi
if ! desktop-file-validate /usr/share/applications/app.dunra.Dunra.desktop; then fault "the desktop entry is not valid"; fi
appstreamcli validate --no-net /usr/share/metainfo/app.dunra.Dunra.metainfo.xml >/dev/null ||
  fault "the metainfo is not valid"

# The installed program starts and sets itself up in the test desktop.
log="$XDG_DATA_HOME/Dunra/dunra-log.txt"
/usr/bin/dunra >"$build/deb-dunra.out" 2>&1 &
dunra_pid=$!
for _ in $(seq 200); do
  grep -q "setup_app hotovo" "$log" 2>/dev/null && break
  kill -0 "$dunra_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "setup_app hotovo" "$log" 2>/dev/null || { fault "/usr/bin/dunra did not set itself up"; cat "$build/deb-dunra.out" >&2; }
kill -KILL "$dunra_pid" 2>/dev/null || true
wait "$dunra_pid" 2>/dev/null || true
dunra_pid=

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --purge dunra >/dev/null
for f in "${files[@]}"; do
  if [[ -f "$f" || -L "$f" ]]; then fault "$f is left after the package was removed"; fi
done
if [[ -d /usr/lib/dunra ]]; then fault "/usr/lib/dunra is left after the package was removed"; fi

if ((faults)); then exit 1; fi
echo "deb install: $(basename "$deb") checked, installed, started and removed"
