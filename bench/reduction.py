#!/usr/bin/env python3
"""The reducing search against the whole one (--full), in one run of this
script, alternated: wall time, peak resident memory (medians of several
runs), states and transitions, for the ten, thirteen and sixteen workers
and the README's example; the reducing search also in the WebAssembly
build under Node.js, where one has been built (scripts/build-wasm.sh). A
search past the state limit (4,000,000 states) is shown as such. Usage:
bench/reduction.py [BUILD] [RUNS] [WASM_BUILD]"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
wasm = os.path.join(sys.argv[3] if len(sys.argv) > 3 else "build-wasm", "sim", "listpool-sim.js")
here = os.path.dirname(os.path.abspath(__file__))
ten = "i 1 2 -1\ng\ng\np\nF 2\ng\np\nF 9\ng\np\nF 1\n"
scenes = {
    "the README's example": open(os.path.join(here, "..", "docs", "example.session")).read(),
    "ten workers": ten + "f\nd 2\nq\n",
    "thirteen workers": ten + "g\np\nF 2\nf\nd 2\nq\n",
    "sixteen workers": ten + "g\np\nF 2\ng\np\nF 1\nf\nd 2\nq\n",
}
figures = re.compile(r"states ([\d,]+), transitions ([\d,]+)")


def once(command):
    out = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + command, capture_output=True,
                         text=True)
    wall, rss = out.stderr.strip().splitlines()[-1].split()
    states, transitions = (int(g.replace(",", "")) for g in figures.search(out.stdout).groups())
    return float(wall), int(rss) / 1024, states, transitions, "NOT COMPLETE" in out.stdout


def row(name, search, rows):
    wall = statistics.median(r[0] for r in rows)
    rss = statistics.median(r[1] for r in rows)
    _, _, states, transitions, cut = rows[0]
    print(f"| {name} | {search} | {states:,}{' (state limit)' if cut else ''} | "
          f"{transitions:,} | {wall:.2f} s | {rss:.1f} MB |")


print("| scene | search | states | transitions | wall (median) | peak memory (median) |")
print("|---|---|---|---|---|---|")
for name, session in scenes.items():
    with tempfile.NamedTemporaryFile("w", suffix=".session") as f:
        f.write(session)
        f.flush()
        results = {"whole (--full)": [], "reducing": []}
        for _ in range(runs):
            results["whole (--full)"].append(
                once([f"{build}/sim/listpool-sim", "--every-schedule", "--full", f.name]))
            results["reducing"].append(
                once([f"{build}/sim/listpool-sim", "--every-schedule", f.name]))
        for search, rows in results.items():
            row(name, search, rows)
        if os.path.exists(wasm):
            node = ["node", "--no-experimental-fetch", wasm, "--every-schedule", f.name]
            row(name, "reducing, WebAssembly under Node.js", [once(node) for _ in range(runs)])
