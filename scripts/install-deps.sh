#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Usage: scripts/install-deps.sh [extra-package...]
# qt6-base-dev brings Qt Widgets and Qt Network (the window's preview server).
set -euo pipefail

packages=(cmake g++ make pkg-config zlib1g-dev libdeflate-dev libssl-dev libjpeg62-turbo-dev qt6-base-dev
          libgtest-dev fonts-wqy-microhei ffmpeg sox lame xvfb
          desktop-file-utils appstream man-db dpkg-dev lintian "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
