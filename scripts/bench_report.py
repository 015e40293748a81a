#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Turns the benchmarks' JSON output into a Markdown report and plot data.

Reads <dir>/dense_kernels.json and <dir>/patterns.json (Google Benchmark
format), keeps the best repetition of every benchmark, and writes
<dir>/report.md and <dir>/throughput-<kernel>.dat for the plot.
"""
import json
import pathlib
import sys

KERNELS = ["dvdiv", "dvinv", "dvpow", "dvabs", "dvmax", "dvaxpy", "dvdot", "dvnrm2", "dvnrminf"]
PEERS = ["eigen", "openblas"]


def best_runs(path):
    """name -> the iteration run with the least real time per iteration."""
    data = json.loads(path.read_text())
    best = {}
    for run in data["benchmarks"]:
        if run.get("run_type") == "aggregate" or run.get("error_occurred"):
            continue
        name = run.get("run_name", run["name"])
        if name not in best or run["real_time"] < best[name]["real_time"]:
            best[name] = run
    return data["context"], best


def kernel_table(runs):
    """Per kernel and size: the library's time, the best peer's, and the limit.

    The limit is the slower of the kernel's bandwidth floor and its compute
    floor (divide throughput, add latency, or a plain loop calling pow), as the
    benchmark measured it right before the kernel; it reports the ratio.
    """
    sizes = sorted({int(name.split("/")[-1]) for name in runs if name.split("/")[0] in KERNELS})
    lines = [
        "| kernel | n | ns/element | GB/s | best peer | peer ns/element | ratio to peer "
        "| limit ns/element | ratio to limit |",
        "|---|---:|---:|---:|---|---:|---:|---:|---:|",
    ]
    for kernel in KERNELS:
        for n in sizes:
            lib = runs.get(f"{kernel}/library/{n}")
            if lib is None:
                continue
            ns = lib["ns_per_elem"]
            peers = [(p, runs[f"{kernel}/{p}/{n}"]["ns_per_elem"]) for p in PEERS
                     if f"{kernel}/{p}/{n}" in runs]
            peer_name, peer_ns = min(peers, key=lambda kv: kv[1]) if peers else ("-", None)
            vs_limit = lib.get("vs_limit")
            lines.append("| {} | {} | {:.3f} | {:.1f} | {} | {} | {} | {} | {} |".format(
                kernel, n, ns, lib.get("GBps", 0.0), peer_name,
                f"{peer_ns:.3f}" if peer_ns else "-",
                f"{ns / peer_ns:.2f}" if peer_ns else "-",
                f"{ns / vs_limit:.3f}" if vs_limit else "-",
                f"{vs_limit:.2f}" if vs_limit else "-"))
    return lines


def plot_data(runs, outdir):
    """One file per kernel: n, then GB/s of library, Eigen, OpenBLAS, bandwidth limit."""
    for kernel in KERNELS:
        rows = []
        sizes = sorted({int(name.split("/")[-1]) for name in runs if name.startswith(kernel + "/")})
        for n in sizes:
            def gbps(variant):
                run = runs.get(f"{kernel}/{variant}/{n}")
                return f"{run['GBps']:.3f}" if run and run.get("GBps") else "NaN"
            bandwidth = [name.split("/")[1] for name in runs
                         if name.startswith(f"{kernel}/limit_") and name.endswith(f"/{n}")
                         and name.split("/")[1][len("limit_"):] in ("scale", "triad", "read", "copy")]
            rows.append(" ".join([str(n), gbps("library"), gbps("eigen"), gbps("openblas"),
                                  gbps(bandwidth[0]) if bandwidth else "NaN"]))
        (outdir / f"throughput-{kernel}.dat").write_text("\n".join(rows) + "\n")


def pattern_table(runs):
    cases = {}
    for name, run in runs.items():
        parts = name.split("/")
        cases.setdefault("/".join(parts[1:]), {})[parts[0]] = run["real_time"] * \
            {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run["time_unit"]]
    lines = ["| operation | size | library µs | Eigen µs | ratio | CSparse µs | ratio |",
             "|---|---|---:|---:|---:|---:|---:|"]
    for ours, eigen, csparse in [("BM_combine_patterns", "BM_eigen_sum", "BM_csparse_add_sort"),
                                 ("BM_combine_pattern_eye", "BM_eigen_sum_eye", "BM_csparse_add_sort_eye")]:
        for size, row in sorted(cases.items(), key=lambda kv: [int(x.split(":")[1]) for x in kv[0].split("/")]):
            if ours not in row:
                continue
            def peer(key):
                return (f"{row[key]:.1f}", f"{row[ours] / row[key]:.2f}") if key in row else ("-", "-")
            e, c = peer(eigen), peer(csparse)
            lines.append(f"| {ours[3:]} | {size} | {row[ours]:.1f} | {e[0]} | {e[1]} | {c[0]} | {c[1]} |")
    return lines


def main():
    outdir = pathlib.Path(sys.argv[1])
    context, kernels = best_runs(outdir / "dense_kernels.json")
    _, patterns = best_runs(outdir / "patterns.json")
    report = [
        f"Machine: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs at "
        f"{context.get('mhz_per_cpu', '?')} MHz; run {context.get('date', '?')}; best of the repetitions.",
        "",
        "### Dense kernels (single thread)",
        "",
        *kernel_table(kernels),
        "",
        "### Pattern unions (ratio = library time / peer time)",
        "",
        *pattern_table(patterns),
        "",
    ]
    (outdir / "report.md").write_text("\n".join(report))
    plot_data(kernels, outdir)
    print("\n".join(report))


if __name__ == "__main__":
    main()
