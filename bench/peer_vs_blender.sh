#!/usr/bin/env bash
# Whole klastor processes against Blender's Cell Fracture on the peer kit's meshes
# and seeds, one run each, side by side; prints one row per mesh and seed count:
#   mesh seeds klastor_s blender_s ratio (blender / klastor: above 1 is faster here)
#   and the triangles of all fragments, ours beside the peer's (tri_ratio: ours / peer's)
# Usage: bench/peer_vs_blender.sh [build-dir] [--threads N]
# Needs Blender (apt-get install blender) and the kit beside the project
# (../shared/peers); the Blender time is its operator call alone, ours the whole
# process (import, sampling skipped for given seeds, fracture, OBJ write).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"; shift || true
kit="$root/../shared/peers"
klastor="$build/app/klastor"
[[ -x "$klastor" ]] || { echo "no $klastor: build first (scripts/setup.sh)" >&2; exit 2; }
[[ -d "$kit" ]] || { echo "no peer kit at $kit" >&2; exit 2; }
command -v blender >/dev/null || { echo "Blender is not installed (apt-get install blender)" >&2; exit 2; }
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT

printf '%-16s %6s %10s %10s %8s %10s %10s %9s\n' mesh seeds klastor_s blender_s ratio our_tris peer_tris tri_ratio
for mesh in cube icosphere suzanne_closed torus; do
  for n in 100 500 2000; do
    seeds="$kit/seeds/${mesh}_${n}.txt"
    start=$(date +%s.%N)
    "$klastor" fracture "$kit/meshes/$mesh.obj" --seeds "$seeds" -o "$out/$mesh.obj" -q "$@"
    ours=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    peer=$("$kit/blender/run.sh" "$mesh" "$seeds")
    theirs=$(sed -n 's/.*operator_s=\([0-9.]*\).*/\1/p' <<<"$peer")
    peerTris=$(sed -n 's/.* tris=\([0-9]*\).*/\1/p' <<<"$peer")
    ourTris=$(grep -c '^f ' "$out/$mesh.obj")
    printf '%-16s %6d %10.3f %10.3f %8.1f %10d %10d %9.2f\n' "$mesh" "$n" "$ours" "$theirs" \
      "$(awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }')" "$ourTris" "$peerTris" \
      "$(awk -v a="$ourTris" -v b="$peerTris" 'BEGIN { print a / b }')"
  done
done
