#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""SciPy's coo -> csc on the pairs that bench_coordinates writes, beside it.

    build/release/bench/bench_coordinates --write_pairs=DIR
    taskset -c N /usr/bin/python3 bench/coordinates_scipy.py DIR   (Debian's python3-scipy)

Each shape<i>.bin holds n, the number of pairs, the rows and the columns
(int64). Each timed call builds a coo_matrix of ones from the pairs and
converts it to csc, which adds repeated pairs and leaves every column's rows
sorted (SciPy's canonical form). Prints the best of several runs per shape, in
microseconds, as bench_coordinates prints its own.
"""
import sys
import time
from pathlib import Path

import numpy as np
import scipy
import scipy.sparse


def best_time(call, repeats=7, floor=0.2):
    best = float("inf")
    for _ in range(repeats):
        runs, start = 0, time.perf_counter()
        while True:
            call()
            runs += 1
            elapsed = time.perf_counter() - start
            if elapsed >= floor:
                break
        best = min(best, elapsed / runs)
    return best


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "build/pairs")
    print(f"SciPy {scipy.__version__}, NumPy {np.__version__}")
    for path in sorted(folder.glob("shape*.bin"), key=lambda p: int(p.stem[5:])):
        data = np.fromfile(path, dtype=np.int64)
        n, count = int(data[0]), int(data[1])
        rows, cols = data[2 : 2 + count], data[2 + count : 2 + 2 * count]
        ones = np.ones(count)

        def convert():
            m = scipy.sparse.coo_matrix((ones, (rows, cols)), shape=(n, n)).tocsc()
            assert m.has_sorted_indices
            return m

        seconds = best_time(convert)
        print(f"BM_scipy_coo_to_csc/shape:{path.stem[5:]}  {seconds * 1e6:12.1f} us  ({count} pairs)")


if __name__ == "__main__":
    main()
