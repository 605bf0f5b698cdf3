#!/usr/bin/env bash
# Installs every system package that the build and the tests need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-program-options-dev
  libgmp-dev libmpfr-dev
  libgoogle-perftools-dev
  libxerces-c-dev
  coinor-libsymphony-dev
  ghdl ghdl-mcode
  verilator
  python3 bison
  graphviz
  octave octave-dev
  libsystemc-dev openjdk-17-jdk-headless
  binutils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "setup: installed ${missing[*]}"
