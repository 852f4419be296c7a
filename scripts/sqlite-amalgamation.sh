#!/usr/bin/env bash
# SQLite is not packaged for mingw: build the amalgamation (sqlite3.c/.h) from
# Debian's own source package of the SQLite that the Linux lanes link, once,
# into third_party/sqlite/ of the work tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/third_party/sqlite"
[ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
src_list=/etc/apt/sources.list.d/qel-debian-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  "${sudo_cmd[@]}" apt-get update -qq
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source --download-only sqlite3 >/dev/null 2>&1)
tar -xf "$work"/sqlite3_*.orig.tar.xz -C "$work"
srcdir=$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
mkdir -p "$work/bld"
(cd "$work/bld" && "$srcdir/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
mkdir -p "$out"
cp "$work/bld/sqlite3.c" "$work/bld/sqlite3.h" "$out/"
echo "sqlite amalgamation in third_party/sqlite"
