#!/usr/bin/env bash
# fuzz/find-clang among made-up compilers and a made-up apt: it takes the newest listed clang
# that can link a fuzzer (its libFuzzer found), never one that cannot or one not listed; and
# when none is here, names the release's own clang to install where it serves, else the
# newest listed one apt has. A fault shows as the wrong version, or as a preset left to fail
# on a compiler that cannot link the fuzzer.
#
#   find_clang_test.sh SCRIPT WORK_DIR
set -euo pipefail

script=$1
work=$2

# A machine: clang-N and clang++-N for each version in READY (with libFuzzer) and BARE
# (without); apt offers the packages in APT, and its clang package depends on clang-OWN.
make_machine() {  # DIR READY BARE APT OWN
  local dir=$1 n tool
  rm -rf "$dir"
  mkdir -p "$dir/bin" "$dir/lib"
  for tool in bash sed head; do ln -s "$(type -P "$tool")" "$dir/bin/$tool"; done
  for n in $2 $3; do
    for tool in clang clang++; do
      cat >"$dir/bin/$tool-$n" <<STUB
#!/bin/sh
case \$1 in
  -print-file-name=*) f=\${1#-print-file-name=}; [ -f "$dir/lib/$n/\$f" ] && echo "$dir/lib/$n/\$f" || echo "\$f" ;;
esac
STUB
      chmod +x "$dir/bin/$tool-$n"
    done
  done
  for n in $2; do
    mkdir -p "$dir/lib/$n"
    touch "$dir/lib/$n/libclang_rt.fuzzer-x86_64.a"
  done
  cat >"$dir/bin/apt-cache" <<STUB
#!/bin/sh
case "\$1 \$2" in
  "depends clang") printf 'clang\n  Depends: clang-%s\n' "$5" ;;
  policy*) case " $4 " in *" \$2 "*) printf '%s:\n  Installed: (none)\n  Candidate: 1:1.0-1\n' "\$2" ;; esac ;;
esac
STUB
  chmod +x "$dir/bin/apt-cache"
}

failures=0
# name | ready | bare | apt offers | apt's own clang | argument | status | output, or a piece of the message
while IFS='|' read -r name ready bare apt own argument status expect; do
  machine=$work/$name
  make_machine "$machine" "$ready" "$bare" "$apt" "$own"
  set +e
  out=$(PATH=$machine/bin "$script" $argument 2>"$machine/err")
  actual=$?
  set -e
  if [ "$status" -eq 0 ]; then
    [ "$actual" -eq 0 ] && [ "$out" = "$expect" ] && ok=true || ok=false
  else
    [ "$actual" -eq "$status" ] && grep -qF -- "$expect" "$machine/err" && ok=true || ok=false
  fi
  if $ok; then
    echo "ok: $name"
  else
    echo "FAILED: $name: status $actual (expected $status), printed '$out' (expected '$expect');" \
      "its messages: $(cat "$machine/err")"
    failures=$((failures + 1))
  fi
done <<'CASES'
newest-ready|19 14|||19||0|19
newest-lacks-libfuzzer|14|19||19||0|14
only-unlisted|13|||13||1|.ci/install-deps installs one
none-ready||19||19||1|.ci/install-deps installs one
packages-one-ready|14||clang-19 libclang-rt-19-dev|19|packages|0|
packages-the-releases-own|||clang-19 libclang-rt-19-dev clang-14 libclang-rt-14-dev|14|packages|0|clang-14 libclang-rt-14-dev
packages-own-not-listed|||clang-16 libclang-rt-16-dev clang-14 libclang-rt-14-dev|16|packages|0|clang-14 libclang-rt-14-dev
packages-own-without-runtime|||clang-19 clang-14 libclang-rt-14-dev|19|packages|0|clang-14 libclang-rt-14-dev
packages-none-in-apt|||clang-16 libclang-rt-16-dev|16|packages|1|apt has no clang for the fuzzer
CASES
[ "$failures" -eq 0 ]
