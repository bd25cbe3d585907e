#!/usr/bin/env bash
# Builds the i386 programs that the guests run beside the x86_64 ones: a nested build of the
# `i386` preset inside this build tree, without its tests. Later runs build incrementally.
#
#   build-i386.sh SOURCE_DIR BINARY_DIR
set -euo pipefail

source_dir=$1
binary_dir=$2
cd "$source_dir"
cmake --preset i386 -B "$binary_dir" -DBUILD_TESTING=OFF -DLCDTEXT_VM_TESTS=OFF >/dev/null
cmake --build "$binary_dir" --target lcdtext miiprobe
readelf -h "$binary_dir"/sbin/lcdtext "$binary_dir"/sbin/miiprobe | grep Machine
