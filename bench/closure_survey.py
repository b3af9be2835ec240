#!/usr/bin/env python3
"""Closure survey: whole klastor runs over closed meshes at several seed counts,
with and without a gap, counting the fragments that come out open.

Usage: bench/closure_survey.py [--klastor PATH] [--counts 30,300,2000] MESH...
One line per run: mesh, input triangles, seeds, gap (1 % of the box diagonal or 0),
exit code, fragments, open fragments, fragment volume against the input's, wall
seconds; then the open fragments per mesh and in all. Runs write only into a
temporary folder of their own.
"""
import argparse, json, os, subprocess, sys, tempfile, time
from collections import Counter

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
parser.add_argument("--klastor", default=os.path.join(root, "build", "app", "klastor"))
parser.add_argument("--counts", default="30,300,2000")
parser.add_argument("meshes", nargs="+")
args = parser.parse_args()
counts = [int(c) for c in args.counts.split(",")]

def run(mesh, count, gap, folder):
    report = os.path.join(folder, "r.json")
    if os.path.exists(report):
        os.remove(report)
    start = time.time()
    done = subprocess.run([args.klastor, "fracture", mesh, "-n", str(count), "--shrinking", repr(gap),
                           "-o", os.path.join(folder, "x.obj"), "--report", report, "-q"],
                          capture_output=True, text=True)
    wall = time.time() - start
    if done.returncode != 0 or not os.path.exists(report):
        return done.returncode, None, wall, done.stderr.strip().splitlines()[-1:]
    with open(report) as f:
        return done.returncode, json.load(f), wall, []

def diagonal(report):
    # The fragments cover the input: the union of their boxes is the input's box.
    lo, hi = [float("inf")] * 3, [float("-inf")] * 3
    for fragment in report["fragments"]:
        box = fragment["physics"]["boundingBox"]
        lo = [min(a, b) for a, b in zip(lo, box["min"])]
        hi = [max(a, b) for a, b in zip(hi, box["max"])]
    return sum((b - a) ** 2 for a, b in zip(lo, hi)) ** 0.5

opened, total = Counter(), Counter()
with tempfile.TemporaryDirectory(prefix="klastor-survey-") as folder:
    for mesh in args.meshes:
        name = os.path.basename(mesh)
        gap = None
        for count in counts:
            for shrinking in (0.0, None):
                if shrinking is None:
                    if gap is None:
                        continue
                    shrinking = gap
                code, report, wall, error = run(mesh, count, shrinking, folder)
                if report is None:
                    print(f"{name:28s} n={count:5d} gap={shrinking:<8.3g} exit {code} {' '.join(error)[:120]}", flush=True)
                    continue
                if gap is None:
                    gap = 0.01 * diagonal(report)
                fragments = report["fragments"]
                bad = sum(1 for f in fragments if not f["closed"])
                opened[name] += bad
                total[name] += len(fragments)
                volume = report["totals"]["fragmentVolume"] / report["totals"]["inputVolume"] - 1
                print(f"{name:28s} tris={report['input']['triangles']:7d} n={count:5d} gap={shrinking:<8.3g} "
                      f"exit {code} fragments={len(fragments):5d} open={bad:4d} volume={volume:+.2e} wall={wall:.1f}",
                      flush=True)
for name in total:
    print(f"{name:28s} {opened[name]:4d} open of {total[name]:6d}")
print(f"all {sum(opened.values())} open of {sum(total.values())}")
