#!/usr/bin/env bash
# Builds the test-only network driver (miitest/) against the fetched headers of exactly the
# guests' kernel, in BINARY_DIR. The module is loaded in guests only, never on this machine.
#
#   build-module.sh SOURCE_DIR KERNEL_DIR BINARY_DIR
set -euo pipefail

source_dir=$1
kernel_dir=$2
binary_dir=$3
mkdir -p "$binary_dir"
cp "$source_dir"/miitest.c "$source_dir"/Kbuild "$binary_dir"/
make -s -C "$kernel_dir/headers" M="$(realpath "$binary_dir")" modules
ls -l "$binary_dir/miitest.ko"
