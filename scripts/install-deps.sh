#!/usr/bin/env bash
# Installs every Debian package the project needs; safe to run again.
#   scripts/install-deps.sh          the Linux lanes
#   scripts/install-deps.sh --win32  also the 32-bit Windows lane (mingw-w64, Wine)
#   scripts/install-deps.sh --fuzz   also clang 16 and its fuzzer runtime (fuzz/)
set -euo pipefail

win32=0
fuzz=0
for arg in "$@"; do
  case "$arg" in
    --win32) win32=1 ;;
    --fuzz) fuzz=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

packages=(build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libsodium-dev nlohmann-json3-dev libcli11-dev
  dpkg-dev qt6-base-dev qt6-qpa-plugins fonts-dejavu-core)
if [ "$fuzz" -eq 1 ]; then
  # clang 16: the module uses std::source_location, which Debian's default
  # clang 14 cannot compile against its libstdc++.
  packages+=(clang-16 libclang-rt-16-dev)
fi
if [ "$win32" -eq 1 ]; then
  # xvfb: the Win32 dialog tests need an X server for Wine's windows.
  packages+=(mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix tcl xz-utils dpkg-dev unzip xvfb xauth)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
need_wine=0
if [ "$win32" -eq 1 ]; then
  dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' || need_wine=1
fi

if [ "${#missing[@]}" -gt 0 ] || [ "$need_wine" -eq 1 ]; then
  if [ "$need_wine" -eq 1 ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  if [ "${#missing[@]}" -gt 0 ]; then
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ "$need_wine" -eq 1 ]; then
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wine wine32:i386
  fi
fi

if [ "$win32" -eq 1 ]; then
  "$(dirname "$0")/sqlite-amalgamation.sh"
fi
