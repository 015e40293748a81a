#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Turns the benchmarks' JSON output into a Markdown report and plot data.

Reads <dir>/dense_kernels.json and <dir>/patterns.json (Google Benchmark
format) and <dir>/machine.txt (one line describing the machine, written by
bench-report.sh), keeps the best repetition of every benchmark, and writes
<dir>/report.md, <dir>/throughput-<kernel>.dat and <dir>/plot-labels.gp for
the plot. With --publish <dir> it copies a finished run into docs/ (the
figure, and the report into docs/benchmarks.md) instead.
"""
import json
import pathlib
import sys

KERNELS = ["dvdiv", "dvinv", "dvpow", "dvabs", "dvmax", "dvaxpy", "dvdot", "dvnrm2", "dvnrminf"]
PEERS = ["eigen", "openblas"]

# Each kernel's floors, as bench/README.md lists them: the bandwidth loop whose
# traffic it shares (and the kernel's own bytes per element against the loop's),
# and its compute floor, if any. The table's limit is the slower of the two.
LOOP_BYTES = {"scale": 16, "triad": 24, "read": 8, "copy": 16}
FLOORS = {
    "dvdiv": ("triad", 24, "divide"),
    "dvinv": ("scale", 16, "divide"),
    "dvpow": ("scale", 16, "pow"),
    "dvabs": ("scale", 16, None),
    "dvmax": ("triad", 24, None),
    "dvaxpy": ("triad", 24, None),
    "dvdot": ("read", 16, "add"),
    "dvnrm2": ("read", 8, "add"),
    "dvnrminf": ("read", 8, None),
}
COMPUTE_NAMES = {"add": "add latency", "pow": "plain pow loop"}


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


def ns(runs, name):
    run = runs.get(name)
    return run.get("ns_per_elem") if run else None


def floor_parts(runs, kernel, n):
    """The kernel's bandwidth floor and compute floor at n, in ns per element."""
    loop, nbytes, compute = FLOORS[kernel]
    loop_ns = ns(runs, f"{kernel}/limit_{loop}/{n}") or ns(runs, f"limit/{loop}/{n}")
    parts = {}
    if loop_ns:
        parts[f"{loop} bandwidth"] = loop_ns / LOOP_BYTES[loop] * nbytes
    if compute == "divide":  # the fastest divides measured, e.g. limit_divide_256bit
        divides = {name.split("/")[1][len("limit_divide_"):]: ns(runs, name) for name in runs
                   if name.startswith(f"{kernel}/limit_divide") and name.endswith(f"/{n}")}
        divides = {width: value for width, value in divides.items() if value}
        if divides:
            width = min(divides, key=divides.get)
            parts[f"{width.replace('bit', '-bit')} divides"] = divides[width]
    elif compute == "add":
        value = ns(runs, f"{kernel}/limit_add_latency/{n}")
        if value:
            parts[COMPUTE_NAMES[compute]] = value
    elif compute == "pow":
        value = ns(runs, f"dvpow/plain/{n}")
        if value:
            parts[COMPUTE_NAMES[compute]] = value
    return parts


def power_of_ten(n):
    exponent = len(str(n)) - 1
    return f"10^{exponent}" if n == 10 ** exponent else str(n)


def plot_data(runs, outdir, machine, date):
    """Per kernel a file of n, then ns per element of library, Eigen, OpenBLAS
    and the kernel's floor (the table's limit); and plot-labels.gp, which names
    each panel's floor, the machine and the date for the plot."""
    note_file = outdir / "note.txt"
    note = note_file.read_text().strip() if note_file.exists() else ""
    caption = ("Points: the best repetition at n = 10^3, 10^5, 10^7, nothing measured between "
               "them; the peers are drawn just beside the library's point. Black bars: the "
               "kernel's floor from the same run (the limit column of the table).\\n"
               "The floors are those of the library's definitions: one sequential sum for dvdot "
               "and dvnrm2, the machine's widest vector divides; a peer that reorders the sum "
               "can go below them.\\n" + note)
    labels = [f'machine = "{machine}"', f'rundate = "{date}"', f'caption = "{caption}"']
    for kernel in KERNELS:
        rows = []
        kinds = {}
        sizes = sorted({int(name.split("/")[-1]) for name in runs
                        if name.startswith(kernel + "/library/")})
        for n in sizes:
            lib = runs[f"{kernel}/library/{n}"]
            floor = lib["ns_per_elem"] / lib["vs_limit"] if lib.get("vs_limit") else None
            parts = floor_parts(runs, kernel, n)
            if floor and parts:  # the component the table's limit comes from
                kinds.setdefault(min(parts, key=lambda p: abs(parts[p] / floor - 1)), []).append(n)
            cells = [ns(runs, f"{kernel}/{variant}/{n}") for variant in ("library", *PEERS)]
            rows.append(" ".join([str(n)] + [f"{v:.4f}" if v else "NaN" for v in cells + [floor]]))
        (outdir / f"throughput-{kernel}.dat").write_text("\n".join(rows) + "\n")
        if len(kinds) == 1:
            text = next(iter(kinds))
        else:
            text = ", ".join(f"{kind} (" + ", ".join(power_of_ten(n) for n in ns_) + ")"
                             for kind, ns_ in kinds.items())
        labels.append(f'floor_{kernel} = "floor: {text}"')
    (outdir / "plot-labels.gp").write_text("\n".join(labels) + "\n")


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


# bench_consumer's subjects and their peers, in the order of the table: the
# long vectors against the C library's memset and memcpy of the same bytes,
# the short ones (n = 1 .. 8) against the standard vector that FixedVector
# used before it stored raw bytes.
LONG, SHORT = (lambda n: n >= 10000), (lambda n: n <= 8)
CONSUMER_PAIRS = [
    ("build_value", "block_memset", "FixedVector<double>(n, v), v known at run time",
     "request + memset + release", LONG),
    ("build_zero", "block_memset", "FixedVector<double>(n)", "request + memset + release", LONG),
    ("fill", "memset", "fill(v)", "memset", LONG),
    ("copy", "block_memcpy", "copy constructor", "request + memcpy + release", LONG),
    ("assign", "block_memcpy_replace", "copy assignment",
     "request + memcpy, then the old block released", LONG),
    ("pattern_copy", "two_block_memcpy", "SparsityPattern copy (eye_pattern(n))",
     "two requests + memcpy", LONG),
    ("tspan_copy", "block_memcpy", "Tspan copy", "request + memcpy + release", LONG),
    ("solver_step", "solver_step_prealloc", "solver step: three temporaries, a dvaxpy into each",
     "the same step on vectors built once", LONG),
    ("build_value", "std_vector_value", "FixedVector<double>(n, v)",
     "the standard vector, same allocator (before)", SHORT),
    ("fill", "std_fill", "fill(v)", "std::fill (before)", SHORT),
    ("copy", "std_vector_copy", "copy constructor", "the standard vector's copy (before)", SHORT),
]


def consumer_table(by_level):
    """Ratios of bench_consumer's subjects to their peers, one column per
    optimisation level the program was built at."""
    levels = list(by_level)
    lines = ["| operation | peer | n | " + " | ".join(f"{level} ratio" for level in levels) + " |",
             "|---|---|---:|" + "---:|" * len(levels)]
    for subject, peer, what, peer_what, shown in CONSUMER_PAIRS:
        sizes = sorted({int(name.split(":")[1]) for runs in by_level.values() for name in runs
                        if name.startswith(f"BM_{subject}/n:")})
        sizes = [n for n in sizes if shown(n)]
        for n in sizes:
            cells = []
            for level in levels:
                runs = by_level[level]
                a, b = runs.get(f"BM_{subject}/n:{n}"), runs.get(f"BM_{peer}/n:{n}")
                cells.append(f"{a['real_time'] / b['real_time']:.2f}" if a and b else "-")
            lines.append(f"| {what} | {peer_what} | {n} | " + " | ".join(cells) + " |")
    return lines


BEGIN, END = "<!-- bench-report: begin -->", "<!-- bench-report: end -->"


def publish(outdir, root):
    """Copies the figure into docs/ and the report into the benchmarks page,
    between its two markers."""
    report = (outdir / "report.md").read_text()
    (root / "docs" / "throughput.png").write_bytes((outdir / "throughput.png").read_bytes())
    readme = root / "docs" / "benchmarks.md"
    text = readme.read_text()
    if BEGIN not in text or END not in text:
        sys.exit(f"{readme}: the markers {BEGIN} and {END} are missing")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    readme.write_text(head + BEGIN + "\n" + report.rstrip("\n") + "\n" + END + tail)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--publish":
        publish(pathlib.Path(sys.argv[2]), pathlib.Path(__file__).resolve().parent.parent)
        return
    outdir = pathlib.Path(sys.argv[1])
    context, kernels = best_runs(outdir / "dense_kernels.json")
    _, patterns = best_runs(outdir / "patterns.json")
    machine_file = outdir / "machine.txt"
    machine = machine_file.read_text().strip() if machine_file.exists() else \
        f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz"
    date = context.get("date", "?")[:10]
    report = [
        f"Machine: {machine}; run {date}; best of the repetitions.",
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
    consumer = {level: best_runs(outdir / f"consumer-{level.lstrip('-').lower()}.json")[1]
                for level in ("-O2", "-O3") if (outdir / f"consumer-{level.lstrip('-').lower()}.json").exists()}
    if consumer:
        report += [
            "### FixedVector as callers build it (ratio = subject time / peer time, bench_consumer)",
            "",
            *consumer_table(consumer),
            "",
        ]
    (outdir / "report.md").write_text("\n".join(report))
    plot_data(kernels, outdir, machine, date)
    print("\n".join(report))


if __name__ == "__main__":
    main()
