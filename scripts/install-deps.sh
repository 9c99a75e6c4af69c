#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with; with
# --windows, those of the Windows build and its tests under Wine instead.
# Does nothing when they are all present; needs root (or sudo) otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  fonts-dejavu-core
  libsqlite3-dev sqlite3
  libisal-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox imagemagick x11-utils xdotool
  # the Debian package (cpack: dpkg-shlibdeps, file) and its checks
  dpkg-dev file desktop-file-utils groff-base
  # the watcher that runs krtcrc on delivery where systemd does not run
  inotify-tools
  # the krtcrc service's system call filter, copied for its test
  libseccomp-dev
  # the benchmarks' plain HTTP upload, and their timer of a window's first map
  curl python3 libx11-dev
)
if [ "${1:-}" = "--windows" ]; then
  # MinGW-w64 with posix threads (the win32 variant has no std::mutex), zlib for
  # MinGW, GoogleTest's sources (built with MinGW) and Wine.
  packages=(
    cmake ninja-build
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev googletest
    wine wine64
    # Wine's own raster faces ("MS Sans Serif", "System") for the windows
    fonts-wine
    # the windows' tests: a real window system, keys and screenshots
    xvfb xauth openbox x11-utils x11-xkb-utils xdotool imagemagick
    # the Windows Installer package
    wixl msitools
    # the whole job under Wine: reading the stand-in's record
    sqlite3
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root, or install sudo" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
