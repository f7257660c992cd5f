#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent and quiet;
# run as root (or through sudo) on Debian 12.
#   --bench   also what bench/json-bench.sh needs: Debian's Rust compiler and serde_json's crates
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git ca-certificates
  clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libicu-dev libhowardhinnant-date-dev tzdata
  libcurl4-openssl-dev libgcrypt20-dev libpugixml-dev libpng-dev libbrotli-dev
  minisign python3 procps libx11-dev libxres-dev libfaketime
  chromium
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  xvfb xauth openbox x11-utils xdotool wmctrl imagemagick python3-dbusmock dbus-daemon libglib2.0-bin
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(cargo rustc librust-serde-json-dev librust-serde-derive-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The front end's tools run on Node.js 18 (Debian's) or later; a machine that ships its own keeps it.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq >/dev/null
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
