#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then configures and
# builds. Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
# (KLASTOR_BUILD_TARGETS="a b" builds only those targets).
# Missing packages are installed with apt-get: directly as root, through sudo
# (which may ask for a password) for a user who has it; without either the
# script names them with the command to run and stops.
# A second run only rebuilds what changed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  libcgal-dev libgmp-dev libmpfr-dev           # Delaunay oracle in tests and benchmarks; convex hulls
  libembree-dev                                # ray-query peer in the sampler benchmark
  libassimp-dev                                # mesh file import and export
  libcli11-dev                                 # command-line arguments
  nlohmann-json3-dev                           # JSON report
  libstb-dev                                   # PNG preview writing
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null 2>&1; then
      SUDO=sudo
    else
      echo "setup: missing Debian packages: ${missing[*]}" >&2
      echo "setup: run this script as root, or install them with: apt-get install ${missing[*]}" >&2
      exit 2
    fi
  else
    SUDO=
  fi
  echo "setup: installing ${missing[*]}${SUDO:+ with sudo (it may ask for your password)}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# KLASTOR_BUILD_TARGETS: build only these targets (space-separated) instead of all.
targets=()
for t in ${KLASTOR_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
