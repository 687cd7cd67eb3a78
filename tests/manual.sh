#!/usr/bin/env bash
# The manual page lists every reserved operation with the interpreter's arity, and renders
# without a warning. Usage: manual.sh SOURCE_DIR
set -u
source=$1
failures=0

# the operation table is the source's list of {"name", arity, handler} rows
inTable=$(sed -nE 's/^ *\{"([a-z]+)", ([0-9]),.*/\1 \2/p' "$source/src/opTable.h" | sort)
# and the manual's table has a row "name<tab>arity<tab>T{" for each
inPage=$(sed -nE 's/^([a-z]+)\t([0-9])\tT\{$/\1 \2/p' "$source/docs/quill.1" | sort)
if [[ $(wc -l <<<"$inTable") != 42 ]]; then
    echo "FAIL: found $(wc -l <<<"$inTable") rows of the operation table, expected 42"
    failures=$((failures + 1))
fi
if [[ $inTable != "$inPage" ]]; then
    echo "FAIL: the manual's operations differ from the operation table (< table, > manual):"
    diff <(echo "$inTable") <(echo "$inPage")
    failures=$((failures + 1))
fi

if command -v groff >/dev/null; then
    warnings=$(groff -man -t -ww -z "$source/docs/quill.1" 2>&1)
    if [[ -n $warnings ]]; then
        echo "FAIL: groff warns about the manual:"
        echo "$warnings"
        failures=$((failures + 1))
    fi
else
    echo "groff is missing: the manual's rendering is not checked"
fi

((failures == 0)) && echo "the manual agrees with the operation table"
((failures == 0))
