#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing, and
# fetches zlib's source into build/deps/zlib, when it is not there yet: the
# module links its own static, position-independent zlib, so that it needs no
# libz at run time. "scripts/deps.sh zlib" does only the second.
set -euo pipefail
cd "$(dirname "$0")/.."

fetch_zlib() {
  local deps=$PWD/build/deps
  local dest=$deps/zlib
  [ -f "$dest/uncompr.c" ] && [ -f "$dest/inflate.c" ] && return 0
  mkdir -p "$deps/lists/partial"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    >"$deps/src.sources"
  local apt=(-o "Dir::Etc::SourceList=$deps/src.sources" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$deps/lists" -o Debug::NoLocking=1)
  if ! ls "$deps"/zlib_*.orig.tar.* >/dev/null 2>&1; then
    apt-get "${apt[@]}" update
    (cd "$deps" && apt-get "${apt[@]}" source --download-only zlib)
  fi
  local tarball
  tarball=$(ls "$deps"/zlib_*.orig.tar.* | head -n1)
  # Unpacked beside its final name, so that a broken unpack leaves no half tree.
  rm -rf "$dest.tmp"
  mkdir -p "$dest.tmp"
  tar -xf "$tarball" -C "$dest.tmp" --strip-components=1
  [ -f "$dest.tmp/uncompr.c" ] || { echo "deps: $tarball holds no zlib source" >&2; exit 1; }
  rm -rf "$dest"
  mv "$dest.tmp" "$dest"
  echo "deps: zlib source in $dest"
}

install_packages() {
  local packages=(g++-multilib lib32z1-dev zlib1g-dev libgtest-dev googletest libbenchmark-dev ninja-build cmake clang
                  libclang-rt-dev chromium bzip2 debian-archive-keyring libreadline-dev)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

case "${1:-all}" in
  zlib) fetch_zlib ;;
  all) install_packages; fetch_zlib ;;
  *) echo "usage: scripts/deps.sh [zlib]" >&2; exit 2 ;;
esac
