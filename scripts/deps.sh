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

# 32-bit programs. A kernel built without 32-bit support refuses them ("Exec format error"); there
# QEMU's user-mode i386 emulator runs them, registered with binfmt_misc for 32-bit x86 programs.
# Debian 12's QEMU 7.2 takes about a minute to start a 32-bit Wine process (its memory map is
# searched page by page); the one in bookworm-backports (QEMU 10) takes under a second.
runs_32bit() { bash -c 'exec /usr/lib/wine/wine --version' >/dev/null 2>&1; }
qemu_is_recent() {
  local version
  version=$(qemu-i386 --version 2>/dev/null | sed -n 's/.*version \([0-9]*\)\..*/\1/p;q')
  [[ -n $version ]] && ((version >= 8))
}
binfmt=/proc/sys/fs/binfmt_misc
if ! runs_32bit; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! qemu_is_recent; then
    sources=/etc/apt/sources.list.d/bookworm-backports.sources
    if [[ ! -f $sources ]]; then
      printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian" \
        "Suites: bookworm-backports" "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $sudo tee "$sources" >/dev/null
    fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
      -t bookworm-backports qemu-user || echo "deps: QEMU from bookworm-backports is not installed"
  fi
  if qemu_is_recent; then
    mountpoint -q "$binfmt" || $sudo mount -t binfmt_misc binfmt_misc "$binfmt" || true
    if [[ -w $binfmt/register || -n $sudo ]] && [[ ! -e $binfmt/qemu-i386 ]]; then
      # An ELF header of a 32-bit x86 executable or shared object; F opens the emulator now, so
      # it is found whatever the program's root and PATH.
      magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
      mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
      printf '%s' ":qemu-i386:M::$magic:$mask:$(command -v qemu-i386):F" |
        $sudo tee "$binfmt/register" >/dev/null || true
    fi
  fi
  runs_32bit || echo "deps: this machine runs no 32-bit programs; the x86 tests will be skipped"
fi
