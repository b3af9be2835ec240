#!/usr/bin/env bash
# Sets up, builds the command-line tool (and the plug-in module it loads, but
# no test or benchmark) and fractures its built-in example mesh.
# Usage: scripts/demo.sh [-o DIR]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KLASTOR_BUILD_TARGETS="klastor" "$root/scripts/setup.sh" "$root/build"
exec "$root/build/app/klastor" demo "$@"
