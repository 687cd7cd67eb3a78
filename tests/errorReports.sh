#!/usr/bin/env bash
# Checks the whole of standard error for errors and warnings: the panic line, where the error
# was raised with its line and a caret, the calls it was raised in, and the warning lines.
# Usage: errorReports.sh QUILL
set -u
quill=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# check NAME STDERR ARGS...: runs quill with ARGS and standard input from $input, by default none
check() {
    local name=$1 err=$2
    shift 2
    "$quill" "$@" <"${input:-/dev/null}" >/dev/null 2>err
    local gotErr
    gotErr=$(cat err; echo .)
    gotErr=${gotErr%.}
    if [[ $gotErr != "$err" ]]; then
        failures=$((failures + 1))
        printf 'FAIL %s: quill%s\n' "$name" "$(printf ' %q' "$@")"
        printf '  stderr %q\n  expected %q\n' "$gotErr" "$err"
    fi
}

# an error in a body written over several lines, in a function called from the script
cat >avg.quill <<'EOF'
make "avg [[s n] [
   make "m div :s :n
   return :m
]]
print avg 1 0
EOF
check 'in a body, with its call' $'panic: div: division by zero (1.000000 / 0.000000)
  at avg.quill:2:12: make "m div :s :n
                             ^^^
  in avg, called at avg.quill:5:7\n' avg.quill

# the token that fails to convert, not the operation that takes it; its hint reads the chain the
# body runs in, with a frame or without
printf 'make "n 1\nprint add n 0\n' >convert.quill
check 'a token that fails to convert' $'panic: value: value expected
  at convert.quill:2:11: print add n 0
                                   ^
  hint: n is a variable here: write :n to read it\n' convert.quill

check 'a token in a body that fails to convert' $'panic: value: value expected
  at -e:1:26: make "f [[n] [return add n 0]]
                                       ^
  hint: n is a variable here: write :n to read it
  in f, called at -e:2:7\n' -e $'make "f [[n] [return add n 0]]\nprint f 1'

# calls innermost first; a colon lookup fails at its token. The call of inner is outer's last,
# so it takes outer's frame over and is not listed on its own
cat >calls.quill <<'EOF'
make "inner [[x] [return add :x :missing]]
make "outer [[x] [return inner :x]]
print outer 1
EOF
check 'a last call takes its caller over' $'panic: get: name not found (missing)
  at calls.quill:1:33: make "inner [[x] [return add :x :missing]]
                                                       ^^^^^^^^
  in outer (and the tail calls from it), called at calls.quill:3:7\n' calls.quill

# a run of the same call is one line with its count
printf 'make "down [[n] [if eq :n 0 [return first []] [return add 1 down sub :n 1]]]\nprint down 12\n' >deep.quill
check 'the same call, counted' $'panic: first: empty word or list
  at deep.quill:1:37: make "down [[n] [if eq :n 0 [return first []] [return add 1 down sub :n 1]]]
                                                          ^^^^^
  in down, called at deep.quill:1:61 (12 times)
  in down, called at deep.quill:2:7\n' deep.quill

# ten lines of calls are listed, the rest counted
cat >turns.quill <<'EOF'
make "ping [[n] [if eq :n 0 [return first []] [return add 1 pong sub :n 1]]]
make "pong [[n] [if eq :n 0 [return first []] [return add 1 ping sub :n 1]]]
print ping 12
EOF
check 'ten calls, then a count' "panic: first: empty word or list
  at turns.quill:1:37: make \"ping [[n] [if eq :n 0 [return first []] [return add 1 pong sub :n 1]]]
                                                           ^^^^^
$(for _ in 1 2 3 4 5; do
    echo '  in ping, called at turns.quill:2:61'
    echo '  in pong, called at turns.quill:1:61'
done)
  ... and 3 more calls
" turns.quill

# a call made last in a function runs in its caller's place, so it is not listed on its own
printf 'make "f [[n] [if eq :n 0 [return first []] [return f sub :n 1]]]\nprint f 5\n' >tail.quill
check 'tail calls' $'panic: first: empty word or list
  at tail.quill:1:34: make "f [[n] [if eq :n 0 [return first []] [return f sub :n 1]]]
                                                       ^^^^^
  in f (and the tail calls from it), called at tail.quill:2:7\n' tail.quill

# an error at the bottom of a recursion 100,000 calls deep, at an index term read or written,
# lists the same calls however the calls above it ran
cat >turnsDeep.quill <<'EOF'
make "isEven [[n l] [if eq :n 0 [return :l[n\]] [] return not isOdd sub :n 1 :l]]
make "isOdd [[n l] [if eq :n 0 [return :l[n\]] [] return not isEven sub :n 1 :l]]
print isEven 100001 []
EOF
check 'an index read deep in turns' "panic: list: index out of bound (0 / 0)
  at turnsDeep.quill:2:40: make \"isOdd [[n l] [if eq :n 0 [return :l[n\\]] [] return not isEven sub :n 1 :l]]
                                                                  ^^^^^^
$(for _ in 1 2 3 4 5; do
    echo '  in isOdd, called at turnsDeep.quill:1:63'
    echo '  in isEven, called at turnsDeep.quill:2:62'
done)
  ... and 99992 more calls
" turnsDeep.quill
cat >putDeep.quill <<'EOF'
make "put [[l j n] [if eq :n 0 [make "l[j\] 0 return :l] [] return list 1 put :l :j sub :n 1]]
print put [1 2 3] 1.5 100000
EOF
# the assignment that fails also shows what make was given
check 'an index write deep in a recursion' $'panic: int: invalid integer
  at putDeep.quill:1:33: make "put [[l j n] [if eq :n 0 [make "l[j\\] 0 return :l] [] return list 1 put :l :j sub :n 1]]
                                                         ^^^^
  hint: make\'s first argument is the word l[j]
  in put, called at putDeep.quill:1:75 (100000 times)
  in put, called at putDeep.quill:2:7\n' putDeep.quill

# an error in a file being loaded shows the file, and the load in the calls
printf 'make "y 1\n\tprint first []\n' >lib
printf 'make "get [[] [load "lib]]\nget\n' >loads.quill
check 'in a loaded file' $'panic: first: empty word or list
  at lib:2:8: print first []
                    ^^^^^
  in load of lib, called at loads.quill:1:16
  in get, called at loads.quill:2:1\n' loads.quill

# a file that cannot be loaded: the system's reason after the location, as for a script, and the
# calls after it
mkdir folder
check 'a missing file to load' $'panic: load: file error (gone)
  at -e:1:14: make "f [[] [load "gone]]
                           ^^^^
No such file or directory
  in f, called at -e:2:1\n' -e $'make "f [[] [load "gone]]\nf'
check 'a directory to load' $'panic: load: file error (folder)
  at -e:1:1: load "folder
             ^^^^
Is a directory\n' -e 'load "folder'

# a list built by operations kept no locations: the run that started it is shown
check 'a computed list shows its run' $'panic: first: empty word or list
  at -e:1:9: print 1 run sentence [print] [first []]
                     ^^^\n' -e 'print 1 run sentence [print] [first []]'

# so does one run in a body, by a run or an if that the body ends with
check 'a computed list in a body shows its run' $'panic: value: value expected
  at -e:1:14: make "f [[] [run sentence "print "oops]]
                           ^^^
  hint: oops is no operation, function or variable
  in f, called at -e:2:1\n' -e $'make "f [[] [run sentence "print "oops]]\nf'
check 'a computed list in a body shows its if' $'panic: value: value expected
  at -e:1:15: make "f [[x] [if eq :x 1 sentence "print "oops []]]
                            ^^
  hint: oops is no operation, function or variable
  in f, called at -e:2:1\n' -e $'make "f [[x] [if eq :x 1 sentence "print "oops []]]\nf 1'

# a literal left open shows where it began; columns count characters, not bytes
check 'an open literal, after wide characters' $'panic: list: unmatched bracket
  at -e:1:10: print "é [a b
                       ^^\n' -e 'print "é [a b'

# a script given through a pipe keeps its text for the location
check 'a script read from a pipe' $'panic: first: empty word or list
  at /dev/fd/63:1:7: print first []
                           ^^^^^\n' <(printf 'print first []\n')

# an error at the end of the input, after its last line feed, is shown at that line's end
printf 'print 1\nprint 1 ]\n' >atEnd.quill
# atEnd NAME: sets expected to the report on atEnd.quill read as NAME
atEnd() {
    printf -v expected 'panic: value: value expected\n  at %s:2:10: print 1 ]\n%*s^\n' \
        "$1" $((${#1} + 21)) ''
}
atEnd atEnd.quill
check 'an error at the end of a script' "$expected" atEnd.quill
atEnd '<stdin>'
input=atEnd.quill check 'an error at the end of standard input' "$expected"
atEnd /dev/fd/63
check 'an error at the end of a piped script' "$expected" <(cat atEnd.quill)
input=/ check 'standard input that cannot be read' $'panic: input: read error
  at <stdin>:1:1: \n                  ^\n'

# a line of 600 kB is shown cut to 200 characters, up to its end
{ printf 'make "w "'; head -c 600000 /dev/zero | tr '\0' x; printf ' print first []\n'; } >long.quill
printf -v expected 'panic: first: empty word or list\n  at long.quill:1:600017: ...%s print first []\n%*s^^^^^\n' \
    "$(head -c 185 /dev/zero | tr '\0' x)" 221 ''
check 'a long line, cut' "$expected" long.quill

# hints: each program fails at the token that starts at LINE:COLUMN; the report is the panic
# line, the location, then the hint
hints=(
    'a name near another one' 'value: value expected' 2:7 'revrese is no operation, function or variable (did you mean reverse?)'
    $'make "reverse [[l] [return :l]]\nprint revrese [1 2]'
    'a name near none' 'value: value expected' 1:7 'zebra is no operation, function or variable'
    'print zebra'
    'a sign of arithmetic' 'value: value expected' 1:7 '- is no operation, function or variable (did you mean sub?)'
    'print - 5 1'
    'a function made further on' 'value: value expected' 1:7 'triple is made at -e:2, after this line runs'
    $'print triple 2\nmake "triple [[n] [return mul 3 :n]]'
    'a comment' 'value: value expected' 2:3 'there are no comments; this line runs as program'
    $'print 1\n# zero'
    'the name of make' 'value: value expected' 1:6 'write "x to name the variable x'
    'make x 5'
    'a name made inside a call' 'get: name not found (x)' 3:7 'x is made inside keep (-e:1) and ends with its call; export "x keeps it'
    $'make "keep [[] [if true [make "x 1] []]]\nkeep\nprint :x'
    'two operands of a comparison' 'eq: illegal operand type' 1:7 'eq got the number 3 and the word +'
    'print eq 3 "+'
    'the operand that is no number' 'number: invalid number' 1:7 "add's second argument is the word done"
    'print add 1 "done'
    'the one operand' 'first: word or list expected' 1:7 "first's argument is the number 3"
    'print first 3'
    'a condition' 'bool: invalid bool' 1:7 "if's first argument is the word maybe"
    'print if "maybe [1] [2]'
    'a branch that is no list' 'run: list expected' 1:1 "if's else branch is the word next, not a list"
    'if gt 1 2 [print "yes] "next'
    'a long operand, cut' 'number: invalid number' 1:7 "sqrt's argument is the list [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ..."
    'print sqrt [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21]'
)
for ((k = 0; k < ${#hints[@]}; k += 5)); do
    program=${hints[k + 4]}
    at=${hints[k + 2]}
    mapfile -t programLines <<<"$program"
    line=${programLines[${at%:*} - 1]}
    column=${at#*:}
    token=${line:column-1}
    token=${token%% *}
    printf -v expected 'panic: %s\n  at -e:%s: %s\n%*s%s\n  hint: %s\n' "${hints[k + 1]}" "$at" \
        "$line" $((${#at} + 10 + column - 1)) '' "$(printf '%*s' ${#token} '' | tr ' ' '^')" \
        "${hints[k + 3]}"
    check "hint: ${hints[k]}" "$expected" -e "$program"
done

# an index write on a name bound outside the call
check 'hint: a name bound outside the call' $'panic: set: name not found (l)
  at -e:2:14: make "g [[] [make "l[1\\] 5]]
                           ^^^^
  hint: l is bound outside this call; make "l :l first to work on a copy, and export "l to keep it
  in g, called at -e:3:1\n' -e $'make "l [1 2]\nmake "g [[] [make "l[1\\] 5]]\ng'

# warnings: after the run, once per location, and after the panic line and its location
cat >waits.quill <<'EOF'
make "pair [[a b] [return list :a :b]]
make "twice [[] [print pair 1]]
twice
twice
print mul 3
EOF
check 'warnings once per location' 'warning: waits.quill:2: pair has 1 of its 2 arguments when the input ends
warning: waits.quill:5: mul has 1 of its 2 arguments when the input ends
' waits.quill
check 'quiet silences warnings' '' -q waits.quill
printf 'make "f [[] [print mul 3]]\nf\nprint first []\n' >late.quill
check 'warnings follow the panic' $'panic: first: empty word or list
  at late.quill:3:7: print first []
                           ^^^^^
warning: late.quill:1: mul has 1 of its 2 arguments when the input ends\n' late.quill
check 'an index path that closed its list' 'warning: -e:1: :l[1] inside a list: its ] closes the list; an index path there ends in \] (:l[1\])
' -e $'make "l [:l[1]\nprint :l'

# control characters in a script's path are shown escaped wherever the path is
printf 'make "f [[] [print mul 3]]\nf\nprint first []\n' >$'odd\nna\tme\x01'
check 'a path with control characters' $'panic: first: empty word or list
  at odd\\nna\\tme\\x01:3:7: print first []
                                ^^^^^
warning: odd\\nna\\tme\\x01:1: mul has 1 of its 2 arguments when the input ends\n' $'odd\nna\tme\x01'

if ((failures > 0)); then
    echo "$failures error-report checks failed"
    exit 1
fi
