#!/usr/bin/env bash
# Installs the Debian packages the build, the window and the tests need, only
# when something is missing, so a warm machine pays nothing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ninja-build
  qt6-base-dev qt6-serialport-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  xvfb xauth xdotool xclip x11-utils imagemagick fonts-liberation openbox
  libcli11-dev nlohmann-json3-dev
  libxml2-dev
  socat
  parallel
  dpkg-dev file lintian man-db
  sdcc sdcc-ucsim
  gcc-avr avr-libc simavr libsimavr-dev cc65
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
