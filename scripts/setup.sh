#!/usr/bin/env bash
# Installs the Debian packages that Keltrix builds, tests and runs with.
# Quick when they are already there: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config googletest libgtest-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libxml2-dev libxml2-utils zlib1g-dev
  python3-pyftpdlib curl gzip clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
