#!/usr/bin/env bash
# Installs the Debian packages that Keltrix builds, tests and runs with.
# Quick when they are already there: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config googletest libgtest-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libxml2-dev libxml2-utils zlib1g-dev
  python3-pyftpdlib curl gzip clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # firebird3.0-server would start the system's Firebird service. Nothing
  # here uses it (the tests start servers of their own), so the install runs
  # under a policy that starts no service, and the service is disabled after.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    trap '$sudo rm -f "$policy"' EXIT
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  if printf '%s\n' "${missing[@]}" | grep -qx firebird3.0-server; then
    if command -v systemctl >/dev/null; then
      $sudo systemctl disable firebird3.0.service >/dev/null 2>&1 || true
    else
      $sudo update-rc.d firebird3.0 disable >/dev/null 2>&1 || true
    fi
  fi
fi
