#!/usr/bin/env bash
# fuzz/run among made-up fuzzers and a made-up cmake: with no target named it builds and runs
# both fuzzers, the seconds shared between them, each on its own corpora, dictionary and
# input size; one named runs alone for all of them; a failing input fails the run, yet the
# other fuzzer still runs; an input that merely ran slowly does not; what it cannot do it
# refuses before it builds. A fault shows as a fuzzer left out of CI's short run, a time
# that runs over or without end (libFuzzer's -max_total_time=0), or a failure unseen.
#
#   run_test.sh SCRIPT WORK_DIR
set -euo pipefail

script=$1
work=$(realpath -m "$2")

# A clone that holds the script, and a PATH whose cmake notes its arguments.
make_clone() {  # DIR
  local dir=$1 program
  rm -rf "$dir"
  mkdir -p "$dir/fuzz" "$dir/bin" "$dir/build-fuzz/fuzz"
  cp "$script" "$dir/fuzz/run"
  cat >"$dir/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"$dir/calls"
STUB
  # Each fuzzer notes its arguments; FAIL or SLOW naming it makes it leave such an input.
  for program in lcdtext-fuzz qemu-trace-fuzz; do
    cat >"$dir/build-fuzz/fuzz/$program" <<STUB
#!/bin/sh
echo "$program \$*" >>"$dir/calls"
for argument; do
  case \$argument in -artifact_prefix=*) prefix=\${argument#-artifact_prefix=} ;; esac
done
case " \$FAIL " in *" $program "*) touch "\${prefix}crash-1"; exit 77 ;; esac
case " \$SLOW " in *" $program "*) touch "\${prefix}slow-unit-1" ;; esac
exit 0
STUB
  done
  chmod +x "$dir/bin/cmake" "$dir/build-fuzz/fuzz/"*
}

# What a fuzzer was given, in short: its name, seconds, processes, input size, dictionary,
# artifact prefix and corpora.
runs() {  # CALLS
  sed -n 's/^\([a-z-]*-fuzz\) -fork=\([0-9]*\) -max_total_time=\([0-9]*\) -max_len=\([0-9]*\) -timeout=60 -print_funcs=0 -dict=\([^ ]*\) -artifact_prefix=\([^ ]*\) \(.*\)$/\1:\3s:\2:\4:\5:\6:\7/p' "$1" |
    tr '\n' ' ' | sed 's/ $//'
}

feed="lcdtext-fuzz:%ss:2:2048:fuzz/feed.dict:build-fuzz/crashes/feed-:build-fuzz/corpus fuzz/corpus"
trace="qemu-trace-fuzz:%ss:2:4096:fuzz/trace.dict:build-fuzz/crashes/trace-:build-fuzz/trace-corpus fuzz/trace-corpus"
failures=0
# name | arguments | FAIL | SLOW | status | the fuzzers' seconds (feed, trace; - for one not run) | built
while IFS='|' read -r name arguments fail slow status feedSeconds traceSeconds built; do
  clone=$work/$name
  make_clone "$clone"
  set +e
  FAIL=$fail SLOW=$slow PATH=$clone/bin:$PATH "$clone/fuzz/run" $arguments >"$clone/out" 2>&1
  actual=$?
  set -e
  touch "$clone/calls"
  expected=()
  # shellcheck disable=SC2059
  [ "$feedSeconds" = - ] || expected+=("$(printf "$feed" "$feedSeconds")")
  # shellcheck disable=SC2059
  [ "$traceSeconds" = - ] || expected+=("$(printf "$trace" "$traceSeconds")")
  ran=$(runs "$clone/calls")
  builds=$(sed -n 's/^cmake --build build-fuzz --target //p' "$clone/calls")
  if [ "$actual" -eq "$status" ] && [ "$ran" = "${expected[*]}" ] && [ "$builds" = "$built" ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: status $actual (expected $status); ran '$ran' (expected" \
      "'${expected[*]}'); built '$builds' (expected '$built'); its output: $(cat "$clone/out")"
    failures=$((failures + 1))
  fi
done <<'CASES'
both-when-none-is-named|60 2|||0|30|30|lcdtext-fuzz qemu-trace-fuzz
both-an-odd-second-to-the-trace|61 2|||0|30|31|lcdtext-fuzz qemu-trace-fuzz
ci-short-run|120 2|||0|60|60|lcdtext-fuzz qemu-trace-fuzz
the-feed-alone|60 2 feed|||0|60|-|lcdtext-fuzz
the-trace-alone|60 2 trace|||0|-|60|qemu-trace-fuzz
a-failing-feed-input-and-the-trace-still-runs|60 2|lcdtext-fuzz||77|30|30|lcdtext-fuzz qemu-trace-fuzz
a-failing-trace-input|60 2|qemu-trace-fuzz||77|30|30|lcdtext-fuzz qemu-trace-fuzz
a-slow-input-is-no-failure|60 2||lcdtext-fuzz qemu-trace-fuzz|0|30|30|lcdtext-fuzz qemu-trace-fuzz
a-target-of-no-name|60 2 both|||2|-|-|
a-second-for-two|1 2|||2|-|-|
no-processes|60 0|||2|-|-|
CASES
[ "$failures" -eq 0 ]
