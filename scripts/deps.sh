#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev libinih-dev libsqlite3-dev libxcb1-dev libglib2.0-dev
          pkg-config fonts-liberation2 fonts-dejavu-core fonts-symbola xvfb xdotool
          poppler-utils
          # PostgreSQL: libpq for the desk, and a server (initdb, pg_ctl) for the tests' own ones.
          libpq-dev postgresql
          # The Windows builds: mingw-w64 (posix threads) for x64 and x86, wine64 for the x64 tests;
          # Wine's own fonts (MS Sans Serif, Tahoma, Wingdings), which a no-recommends install
          # leaves out, and ImageMagick's import for screenshots of the Xvfb screen.
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64
          binutils-mingw-w64-i686 wine64 fonts-wine imagemagick
          # 32-bit Wine for the x86 tests, from the i386 architecture.
          wine32:i386)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
