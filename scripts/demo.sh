#!/usr/bin/env bash
# Sets up, builds and runs the main job: the command-line tool fracturing its
# built-in example mesh. Usage: scripts/demo.sh [-o DIR]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"
tool="$root/build/app/klastor"
if [[ -x "$tool" ]]; then
  exec "$tool" demo "$@"
fi
echo "demo: the command-line tool is not built yet; libraries built so far:"
find "$root/build" -maxdepth 2 \( -name '*.a' -o -name '*.so' \) -printf '  %P\n' | sort
