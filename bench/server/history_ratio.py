#!/usr/bin/env python3
"""Save with history against the same save without it: bench_server run as whole processes,
alternating between this build's libzoserver.so and one built without the history's two calls
in ApplyDelta (its directory given with --without), the first of each pair alternating too.
Prints each benchmark's median per side and the ratio of the medians with the range of the
rounds' ratios.

Usage: history_ratio.py BENCH_SERVER --without LIBDIR [--rounds N] [--filter REGEX]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def run(binary, libdir, flt, min_time):
    env = dict(os.environ)
    if libdir:
        env["LD_LIBRARY_PATH"] = libdir + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    with tempfile.NamedTemporaryFile(suffix=".json") as f:
        subprocess.run(
            [binary, "--benchmark_filter=" + flt, "--benchmark_out=" + f.name,
             "--benchmark_out_format=json", "--benchmark_min_time=" + str(min_time)],
            env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = json.load(f)
    times = {}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(b["name"] + ": " + b.get("error_message", "failed"))
        times[b["run_name"]] = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return times


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("--without", required=True, help="directory of a libzoserver.so without history")
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--filter", default="BM_(Pg)?BeanSaveColors(InProcess)?/")
    p.add_argument("--min-time", type=float, default=0.5)
    a = p.parse_args()
    with_h, without = {}, {}
    for r in range(a.rounds):
        order = [(with_h, None), (without, a.without)]
        if r % 2:
            order.reverse()
        for side, lib in order:
            for name, ms in run(a.binary, lib, a.filter, a.min_time).items():
                side.setdefault(name, []).append(ms)
        print("round", r + 1, "of", a.rounds, file=sys.stderr, flush=True)
    print(f"{'benchmark':44} {'with':>10} {'without':>10} {'ratio':>6}  [range]")
    for name in with_h:
        w, o = with_h[name], without[name]
        pairs = sorted(x / y for x, y in zip(w, o))
        mw, mo = statistics.median(w), statistics.median(o)
        print(f"{name:44} {mw:8.1f}ms {mo:8.1f}ms {mw / mo:6.2f}  [{pairs[0]:.2f}-{pairs[-1]:.2f}]")


if __name__ == "__main__":
    main()
