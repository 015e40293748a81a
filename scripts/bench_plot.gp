# SPDX-License-Identifier: Apache-2.0
# Time per element of each dense kernel against vector length, one panel per
# kernel, beside its peers and its own floor measured in the same run (the
# table's limit: the slower of its bandwidth floor and its compute floor).
# Usage, after scripts/bench_report.py has written the data:
#   gnuplot -e "datadir='build/bench-report'" scripts/bench_plot.gp
load datadir."/plot-labels.gp"
set terminal pngcairo size 1500,1320 font ",11"
set output datadir."/throughput.png"
set multiplot layout 3,3 margins 0.06,0.98,0.115,0.91 spacing 0.06,0.09 \
    title "Dense kernels: ns per element against vector length n (single thread; lower is better)\n".\
          machine.", run ".rundate font ",13"
set logscale xy
set xrange [300:40000000]
set xtics ("10^3" 1000, "10^5" 100000, "10^7" 10000000)
set mxtics 10
set format y "%g"
set xlabel "n (logarithmic)"
set ylabel "ns per element"
set key top left Left reverse font ",9" samplen 2 spacing 1.1
set grid xtics ytics
set bars 0
set datafile missing "NaN"
set offsets 0, 0, graph 0.25, graph 0.1
do for [kernel in "dvdiv dvinv dvpow dvabs dvmax dvaxpy dvdot dvnrm2 dvnrminf"] {
    set title kernel font ",12"
    file = datadir."/throughput-".kernel.".dat"
    floorlabel = value("floor_".kernel)
    if (kernel eq "dvnrminf") { set label 99 caption at screen 0.5, 0.045 center font ",10" }
    plot file using 1:5:($1/2.5):($1*2.5) with xerrorbars lc rgb "black" lw 3 pt 0 title floorlabel, \
         file using 1:2 with points pt 7 ps 1.8 lc rgb "#1f4e9c" title "library", \
         file using ($1*1.5):3 with points pt 9 ps 1.6 lc rgb "#d95f02" title "Eigen 3 (-O3 -march=native)", \
         file using ($1/1.5):4 with points pt 5 ps 1.4 lc rgb "#1b9e77" title "OpenBLAS (1 thread)"
}
unset multiplot
