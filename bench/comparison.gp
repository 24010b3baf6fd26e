# SPDX-License-Identifier: MIT
# Draws bench/run.sh's comparison: gnuplot -e "data='...'; out='...'" comparison.gp
set terminal svg size 1500,1000 dynamic font 'sans,12' background rgb 'white'
set output out
set datafile missing '-'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border rgb 'black'
set boxwidth 0.9
set logscale y
set format y '%g'
set yrange [0.01:100000]
set ylabel 'ns per value, log scale' noenhanced
set rmargin 6
set xtics rotate by -40 nomirror noenhanced
set grid ytics mytics
set key top left horizontal noenhanced
set multiplot layout 2,1 title 'tazel and its peers: ns per value (per 4 KiB chunk for *_4k, per MiB for raw_1m), medians of bench/run.sh, lower is better' noenhanced
set title 'Through a call: tazel shared and static (g++ 12, -O3), GStreamer exported, protobuf; hand-written parsers by g++' noenhanced
plot data using 2:xtic(1) title 'tazel (shared)' lc rgb '#1f77b4', \
     '' using 3 title 'tazel (static)' lc rgb '#aec7e8', \
     '' using 4 title 'GStreamer (exported)' lc rgb '#ff7f0e', \
     '' using 5 title 'protobuf' lc rgb '#2ca02c', \
     '' using 6 title 'hand-written (whole formats)' lc rgb '#7f7f7f'
set title 'Inlined: clang 14 ThinLTO, tazel static archive against the header-inline peers built alike' noenhanced
plot data using 7:xtic(1) title 'tazel (LTO)' lc rgb '#1f77b4', \
     '' using 8 title 'GStreamer (header-inline)' lc rgb '#ff7f0e', \
     '' using 9 title 'protobuf (header-inline)' lc rgb '#2ca02c', \
     '' using 10 title 'hand-written (whole formats)' lc rgb '#7f7f7f'
unset multiplot
