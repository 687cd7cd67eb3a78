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
run fib
run sumAfter N=20000
run countInside N=20000
run closures N=100
run printing N=20
run workspace N=500
run listOps N=500 ROUNDS=2
run wordOps N=500 ROUNDS=20
run bubbleSort N=100 LISTS=2
run mergeSort N=2000
