# SPDX-License-Identifier: MIT
# Draws bench/run.sh's comparison:
#   gnuplot -e "data='...'; out='...'; stamp='compiler; CPU; date'" comparison.gp
set terminal svg size 1700,1100 dynamic font 'sans,12' background rgb 'white'
if (!exists('stamp')) stamp = ''
set output out
set datafile missing '-'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border rgb 'black'
set boxwidth 0.9
set logscale y
set format y '%g'
# Room above the tallest bars (raw_1m) for the keys.
set yrange [0.01:3000000]
set ylabel 'ns per value, log scale' noenhanced
set rmargin 6
set xtics rotate by -40 nomirror noenhanced
set grid ytics mytics
set key top left horizontal noenhanced
set multiplot layout 2,1 title 'tazel and its peers: ns per value (per 4 KiB chunk for *_4k, per MiB for raw_1m), medians of bench/run.sh, lower is better; *_mem: every value escapes to memory' noenhanced
set label 1 stamp at screen 0.995,0.008 right font ',11' noenhanced
set title 'Through a call: tazel shared and static (g++ 12, -O3), GStreamer exported, protobuf; hand-written parsers by g++' noenhanced
plot data using 2:xtic(1) title 'tazel (shared)' lc rgb '#1f77b4', \
     '' using 3 title 'tazel (static)' lc rgb '#aec7e8', \
     '' using 4 title 'GStreamer (exported)' lc rgb '#ff7f0e', \
     '' using 5 title 'protobuf' lc rgb '#2ca02c', \
     '' using 6 title 'hand-written (whole formats)' lc rgb '#7f7f7f'
unset label 1
set title 'Inlined: clang ThinLTO, tazel static archive at -O3 and -O2 against the header-inline peers and hand-written parsers built alike' noenhanced
plot data using 7:xtic(1) title 'tazel (LTO -O3)' lc rgb '#1f77b4', \
     '' using 8 title 'tazel (LTO -O2)' lc rgb '#9edae5', \
     '' using 9 title 'GStreamer (header-inline, -O3)' lc rgb '#ff7f0e', \
     '' using 10 title 'protobuf (header-inline, -O3)' lc rgb '#2ca02c', \
     '' using 11 title 'hand-written (-O3)' lc rgb '#7f7f7f', \
     '' using 12 title 'hand-written (-O2)' lc rgb '#c7c7c7', \
     '' using 13 title 'tazel.hpp bulk members (-O2, no LTO)' lc rgb '#9467bd'
unset multiplot
