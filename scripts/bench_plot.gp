# SPDX-License-Identifier: Apache-2.0
# Throughput of each dense kernel against vector length, beside its peers and
# the bandwidth limit measured in the same run. Usage:
#   gnuplot -e "datadir='build/bench-report'" scripts/bench_plot.gp
set terminal pngcairo size 1500,1200 font ",10"
set output datadir."/throughput.png"
set multiplot layout 3,3 title "Dense kernels: GB/s of reads and writes against vector length (single thread)"
set logscale x
set xrange [500:20000000]
set xlabel "n"
set ylabel "GB/s"
set key top right font ",8"
set grid
set datafile missing "NaN"
do for [kernel in "dvdiv dvinv dvpow dvabs dvmax dvaxpy dvdot dvnrm2 dvnrminf"] {
    set title kernel
    file = datadir."/throughput-".kernel.".dat"
    plot file using 1:2 with linespoints lw 2 pt 7 title "library", \
         file using 1:3 with linespoints pt 5 title "Eigen", \
         file using 1:4 with linespoints pt 9 title "OpenBLAS", \
         file using 1:5 with lines dt 2 lw 2 title "bandwidth limit"
}
unset multiplot
