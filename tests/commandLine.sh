#!/usr/bin/env bash
# Runs quill with command lines and checks the exit status, standard output and standard error.
# Usage: commandLine.sh QUILL VERSION (the project's version, which --version must show)
set -u
quill=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# check NAME STATUS STDOUT STDERR STDIN ARGS...: runs quill with ARGS, STDIN on standard input
check() {
    local name=$1 status=$2 out=$3 err=$4 input=$5
    shift 5
    printf %s "$input" | "$quill" "$@" >out 2>err
    local gotStatus=$?
    local gotOut gotErr
    gotOut=$(cat out; echo .) gotErr=$(cat err; echo .)
    gotOut=${gotOut%.} gotErr=${gotErr%.}
    if [[ $gotStatus != "$status" || $gotOut != "$out" || $gotErr != "$err" ]]; then
        failures=$((failures + 1))
        printf 'FAIL %s: quill%s\n' "$name" "$(printf ' %q' "$@")"
        printf '  status %s, expected %s\n' "$gotStatus" "$status"
        printf '  stdout %q\n  expected %q\n' "$gotOut" "$out"
        printf '  stderr %q\n  expected %q\n' "$gotErr" "$err"
    fi
}

usage='usage: quill [OPTIONS] [SCRIPT] (quill --help lists the options)'
printf 'print "script\n' >prog.quill
printf 'print "dashed\n' >-dashed.quill
mkdir folder

#     name                          status stdout               stderr  stdin          args
check 'version'                     0 "quill $version"$'\n'     ''      ''             --version
check 'version before a script'     0 "quill $version"$'\n'     ''      ''             -q --version prog.quill
check '-e runs its text'            0 $'3\n'                    ''      'print 9'      -e 'print add 1 2'
check '-e: read takes what follows' 0 $'[b c]\na\n'             ''      ''             -e $'make "x read a print readlist b c\nprint :x'
check '-e text with no #! skipping' 0 $'1\n'                    ''      ''             -e '#! print 1'
check '-e ends the options'         0 $'1\n'                    ''      ''             -e 'print 1' --frobnicate
check '-e twice: lines of one program' 0 $'3\n' $'warning: -e:1:9: add took its second argument from line 2\n' '' -e 'make "x add 1' -e '2 print :x'
check '-e twice: read crosses them' 0 $'[b]\n'                  ''      ''             -e 'make "l readlist' -e 'b' -q -e 'print :l'
check '-e twice: lines counted'     2 $'1\n'  $'panic: first: empty word or list\n  at -e:3:7: print first []\n                   ^^^^^\n' '' -e 'print 1' -e '' -e 'print first []'
check 'second -e without its text'  2 ''  "quill: option -e needs the text of a program; $usage"$'\n' '' -e 'print 1' -e
check '-i, input no terminal'       0 $'script\n9\n'            ''      'print 9'      -i prog.quill
check '-i: the variables go on'     0 $'5\n'                    ''      'print :x'     -i -e 'make "x 5'
check '-i: an error ends the run'   2 ''  $'panic: first: empty word or list\n  at -e:1:1: first []\n             ^^^^^\n' 'print 9' -i -e 'first []'
check '-i: input errors as a script' 2 $'1\n' $'panic: get: name not found (y)\n  at <stdin>:2:7: print :y\n                        ^^\n' $'print 1\nprint :y\nprint 2' -i -e 'make "x 5'
check '- reads standard input'      0 $'9\n'                    ''      'print 9'      -
check 'no script: standard input'   0 $'9\n'                    ''      'print 9'
check '-- then standard input'      0 $'9\n'                    ''      'print 9'      --
check '-- then a script'            0 $'dashed\n'               ''      ''             -- -dashed.quill
check 'quiet runs the script'       0 $'script\n'               ''      ''             -q prog.quill
check 'long quiet with -e'          0 $'1\n'                    ''      ''             --quiet -e 'print 1'
check 'options only before SCRIPT'  0 $'script\n'               ''      ''             prog.quill --frobnicate -h
check 'unknown short option'        2 ''  "quill: unknown option -x; $usage"$'\n'       ''  -x prog.quill
check 'unknown long option'         2 ''  "quill: unknown option --frobnicate; $usage"$'\n' '' --frobnicate
check 'script path like an option'  2 ''  "quill: unknown option -dashed.quill; $usage"$'\n' '' -dashed.quill
check '-e without its text'         2 ''  "quill: option -e needs the text of a program; $usage"$'\n' '' -q -e
check 'missing script'              2 ''  $'panic: script: file error (missing.quill)\nNo such file or directory\n' '' missing.quill
check 'directory as script'         2 ''  $'panic: script: file error (folder)\nIs a directory\n' '' folder
check 'empty script path'           2 ''  $'panic: script: file error ()\nNo such file or directory\n' '' ''

# the line after an unmatched bracket when an index path's own ] closed a list literal, after
# the location, which points at that path
hint='  hint: inside a list an index path ends in \] ('
check 'hint for a cut-short path'    2 ''  $'panic: list: unmatched bracket\n  at -e:1:22: make "f [[l] [return :l[1]]]\n                                   ^^^^^^^\n'"$hint"$':l[1\\], not :l[1])\n' '' -e 'make "f [[l] [return :l[1]]]'
check 'hint for a quoted path'       2 ''  $'panic: list: unmatched bracket\n  at -e:1:24: make "f [[a i j] [make "a[i][j] 0]]\n                                     ^^^^^^^^\n'"$hint"$'"a[i][j\\], not "a[i][j])\n' '' -e 'make "f [[a i j] [make "a[i][j] 0]]'
check 'no hint without a path'       2 ''  $'panic: list: unmatched bracket\n  at -e:1:9: make "x [a b\n                     ^^\n' '' -e 'make "x [a b'
check 'escaped path needs no hint'   0 $'b\n' '' '' -e $'make "f [[l] [return :l[1\\]]]\nprint f [a b]'

# -h and --help: the usage line first, then every option, on standard output
for option in -h --help; do
    "$quill" -q "$option" prog.quill >out 2>err
    status=$?
    help=$(cat out)
    for expected in 'Usage: quill [OPTIONS] [SCRIPT]' '-e TEXT' '-i  ' '-q, --quiet' '--version' '--  '; do
        if [[ $status != 0 || -s err || $help != *"$expected"* ]]; then
            failures=$((failures + 1))
            printf 'FAIL %s: status %s, stderr %q, no %q in\n%s\n' "$option" "$status" \
                "$(cat err)" "$expected" "$help"
        fi
    done
    [[ $help == 'Usage: '* ]] || { failures=$((failures + 1)); echo "FAIL $option: no usage first"; }
done

# a #! line longer than one read of the script is skipped whole
{ printf '#!'; head -c 70000 /dev/zero | tr '\0' x; printf ' print "hidden\nprint "after\n'; } >long.quill
check 'long #! line'                0 $'after\n'                ''      ''             long.quill

# an executable script whose first line names quill runs by itself
printf '#!%s\nprint "direct\n' "$quill" >direct
chmod +x direct
check 'executable script'           0 $'direct\n'               ''      ''             -q direct
if [[ $(./direct 2>&1) != direct ]]; then
    failures=$((failures + 1))
    echo "FAIL executable script run directly: $(./direct 2>&1)"
fi

# --trace: each call with its arguments, indented by depth, its result, and tail calls marked;
# standard output and the status as without it
fib='make "fib [[n] [if lt :n 2 [return :n] [return add fib sub :n 1 fib sub :n 2]]] print fib 2'
check '--trace: a small recursion'  0 $'1\n' $'fib 2\n  fib 1\n  fib returned 1\n  fib 0\n  fib returned 0\nfib returned 1\n' '' --trace -e "$fib"
loop='make "loop [[i acc] [if eq :i 0 [return :acc] [] return loop sub :i 1 add :acc :i]] print loop 2 0'
check '--trace: tail calls'          0 $'3\n' $'loop 2 0\nloop 1 2 (tail call)\nloop 0 3 (tail call)\nloop returned 3\n' '' --trace -e "$loop"
check '--trace: a panic after it'    2 '' $'f 1\npanic: div: division by zero (1.000000 / 0.000000)\n  at -e:1:22: make "f [[x] [return div :x 0]] f 1\n                                   ^^^\n  in f, called at -e:1:33\n' '' --trace -e 'make "f [[x] [return div :x 0]] f 1'

# --profile: the table's counts and names (its times vary); written after a panic too
profileColumns() { # the calls and names of the functions, then of the sites, each sorted
    awk '/^ *calls/ { part++; next } part == 1 { print $1, $5 }' err | sort
    awk '/^ *calls/ { part++; next } part == 2 { print $1, $3, $4 }' err | sort
}
printf '%s\n' 'make "fib [[n] [if lt :n 2 [return :n] [return add fib sub :n 1 fib sub :n 2]]]' \
    'make "twice [[n] [return add fib :n fib :n]]' 'print twice 4' >profiled.quill
"$quill" --profile profiled.quill >out 2>err
if [[ $? != 0 || $(cat out) != 6 || $(profileColumns) != $'1 twice\n18 fib\n1 profiled.quill:2:30 fib\n1 profiled.quill:2:37 fib\n1 profiled.quill:3:7 twice\n8 profiled.quill:1:52 fib\n8 profiled.quill:1:65 fib' ]]; then
    failures=$((failures + 1))
    printf 'FAIL --profile columns:\n%s\n' "$(cat err)"
fi
"$quill" --profile -e 'make "f [[x] [return div :x 0]] f 1' >out 2>err
if [[ $(head -1 err) != 'panic: div: division by zero (1.000000 / 0.000000)' || $(profileColumns) != $'1 f\n1 -e:1:33 f' ]]; then
    failures=$((failures + 1))
    printf 'FAIL --profile after a panic:\n%s\n' "$(cat err)"
fi

if ((failures > 0)); then
    echo "$failures command-line checks failed"
    exit 1
fi
echo "all command-line checks passed"
