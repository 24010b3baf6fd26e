#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the libraries the benchmark compares tazel against, and what
# bench/run.sh builds and draws with (clang and lld for the LTO build,
# gnuplot for the chart).  The library and its tests never need them.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
sudo_if() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
sudo_if apt-get update -q
sudo_if apt-get install -y -q --no-install-recommends \
  libgstreamer1.0-dev libprotobuf-dev libboost-dev libbenchmark-dev pkg-config clang lld gnuplot-nox
