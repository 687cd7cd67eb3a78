#!/usr/bin/env bash
# Runs an instrumented quill over small versions of the benchmark workloads, so that the compiler
# learns which branches the evaluation loop takes: usage train.sh QUILL
set -euo pipefail
quill=$1
bench=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" # workspace writes its file here
run() { # workload, then NAME=VALUE for each placeholder
    local script=$1 text
    shift
    text=$(<"$bench/$script.quill")
    for setting in "$@"; do text=${text//@${setting%%=*}@/${setting#*=}}; done
    printf '%s\n' "$text" >"$script.quill"
    "$quill" "$script.quill" >/dev/null
}
# lines of a generated script: a count, then the text of each line, where @K@ stands for its number
lines() {
    local k
    for ((k = 0; k < $1; k++)); do printf '%s\n' "${2//@K@/$k}"; done
}
run fib
run straightLine "LINES=$(lines 20000 'make "x add :x 1')"
run readList "RECORDS=$(lines 2000 'make "s add :s total readlist
1 2 3 4 @K@')"
printf '%s\n' "$(lines 5000 'make "f@K@ [[x] [return add :x @K@]]')" 'print f4999 1' >defs.quill
"$quill" defs.quill >/dev/null
run sumAfter N=20000
run countInside N=20000
run closures N=100
run printing N=20
run workspace N=500
run listOps N=500 ROUNDS=2
run wordOps N=500 ROUNDS=20
run bubbleSort N=200 LISTS=4
run mergeSort N=2000
run mergeSortNested N=2000
run wordCountGlobals N=20000 WORDS=2000
run sieveParam N=20000
