#!/usr/bin/env bash
# The interactive session in a real terminal: quill runs in a detached tmux session, keys are sent
# to it and the screen is read back. Piped standard input is checked first, without a terminal.
# Usage: session.sh QUILL EDITING (readline when quill edits lines with it, plain otherwise).
# Exits with 77, a skip, where tmux is missing.
set -u
quill=$(realpath "$1")
editing=$2
work=$(mktemp -d)
# a tmux server of its own, whose socket goes with the scratch directory
inTmux() { tmux -S "$work/tmux" -f /dev/null "$@"; }
trap 'inTmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
    failures=$((failures + 1))
    printf 'FAIL %s\n' "$1"
    [[ $# -gt 1 ]] && printf '%s\n' "$2"
}

# Piped input is no session: no prompt, and the first error ends the run.
printf 'print 1\nprint thing "nope\nprint 2\n' | "$quill" >out 2>err
status=$?
if [[ $status != 2 || $(cat out) != 1 || $(head -n 1 err) != 'panic: get: name not found (nope)' ]] ||
    grep -q 'quill>' err; then
    fail "piped input: status $status, stdout $(cat out)" "stderr: $(cat err)"
fi

if ! command -v tmux >/dev/null; then
    echo "tmux is missing: the interactive session is not tested (apt-get install tmux)"
    ((failures == 0)) && exit 77
    exit 1
fi

# Standard output goes to the file out, so the screen shows standard error and the echo only.
inTmux new-session -d -s quill -x 150 -y 60 -c "$work" "$(printf %q "$quill") >out; echo \$? >status"

# The screen without the ^C a terminal echoes when it does, and without trailing white space.
screen() {
    local text
    text=$(inTmux capture-pane -p -t quill 2>/dev/null)
    sed 's/ *$//' <<<"${text//^C/}"
}

# expectEnd NAME TEXT: waits up to ten seconds for the screen to end with TEXT.
expectEnd() {
    local text
    for _ in $(seq 200); do
        text=$(screen)
        [[ $text == *"$2" ]] && return 0
        sleep 0.05
    done
    fail "$1: the screen does not end with:" "$2"$'\n-- it shows:\n'"$text"
    return 1
}

# expectLine NAME LINE [GREP-OPTION]: waits up to ten seconds for LINE on the screen, or with -E
# for a line that matches the pattern LINE.
expectLine() {
    for _ in $(seq 200); do
        grep -qx "${3:--F}" -- "$2" <<<"$(screen)" && return 0
        sleep 0.05
    done
    fail "$1: no line '$2' on the screen:" "$(screen)"
    return 1
}

keys() { inTmux send-keys -t quill "$@"; }
typeLine() { keys -l "$1" && keys Enter; }

expectEnd 'first prompt' 'quill>' || exit 1
typeLine 'print add 1 2'
expectEnd 'a statement' $'quill> print add 1 2\nquill>'
typeLine 'make "l [1 2'
expectEnd 'open list literal' $'quill> make "l [1 2\n  ...>'
typeLine '3]'
expectEnd 'list literal closed' $'  ...> 3]\nquill>'
typeLine 'print :l'
expectEnd 'literal over two lines' $'quill> print :l\nquill>'
typeLine 'print add 1'
expectEnd 'operation short of arguments' $'quill> print add 1\n  ...>'
typeLine '2'
expectEnd 'last argument' $'  ...> 2\nquill>'

# an error drops the rest of its line and keeps the binding a failed assignment would change
typeLine 'make "a [1 2]'
expectEnd 'binding' $'quill> make "a [1 2]\nquill>'
typeLine 'print "x make "a[9] 1 print "dropped'
expectLine 'error' 'panic: list: index out of bound (9 / 2)'
expectLine 'where the error was raised' '  at <stdin>:8:10: print "x make "a\[9\] 1 print "dropped' -E
expectEnd 'prompt after an error' 'quill>'
typeLine 'print :a'
expectEnd 'after the error' $'quill> print :a\nquill>'

# warnings come after the input that gave them, and lines are counted over the whole session
typeLine 'make "w [[] [print mul 3]]'
expectEnd 'function' $'quill>'
typeLine 'w'
expectEnd 'warning' $'quill> w\nwarning: <stdin>:10: mul has 1 of its 2 arguments when the input ends\nquill>'

# Ctrl-C stops a long evaluation
typeLine 'make "fib [[n] [if lt :n 2 [return :n] [return add fib sub :n 1 fib sub :n 2]]]'
expectEnd 'function' $'quill>'
typeLine 'print fib 40'
expectEnd 'evaluation under way' 'quill> print fib 40'
sleep 0.5
keys C-c
expectLine 'interrupted' 'panic: interrupt: evaluation stopped'
expectEnd 'prompt after Ctrl-C' 'quill>'
typeLine 'print "alive'
expectEnd 'after Ctrl-C' $'quill> print "alive\nquill>'

# Ctrl-C while typing drops the line, and at a continuation prompt the unfinished statement
keys -l 'print "lost'
expectEnd 'typing' 'quill> print "lost'
keys C-c
expectEnd 'line dropped' $'quill> print "lost\nquill>'
typeLine 'print add 1'
expectEnd 'unfinished statement' $'quill> print add 1\n  ...>'
keys C-c
expectEnd 'statement dropped' $'  ...>\nquill>'
typeLine 'print 5'
expectEnd 'after the dropped statement' $'quill> print 5\nquill>'
printed=$'3\n[1 2 3]\n3\nx\n[1 2]\nalive\n5'

if [[ $editing == readline ]]; then
    keys Up
    expectEnd 'history' 'quill> print 5'
    keys BSpace && typeLine 6
    expectEnd 'edited line' $'quill> print 6\nquill>'
    printed+=$'\n6'
fi

# Ctrl-C while saves follow one another stops after the save under way, which leaves no temporary
# file beside the workspace
typeLine 'make "grow [[l n] [if eq :n 0 [return :l] [] return grow sentence :l :l sub :n 1]]'
typeLine 'make "again [[big] [save "ws again :big]]'
typeLine 'again grow [abcdefghij klmnopqrst uvwxyz0123] 16'
expectEnd 'saves under way' 'quill> again grow [abcdefghij klmnopqrst uvwxyz0123] 16'
sleep 0.5
keys C-c
expectLine 'saves interrupted' '  in again, called at <stdin>:[0-9]+:[0-9]+( \([0-9]+ times\))?' -E
expectEnd 'prompt after the saves' 'quill>'
leftover=$(ls -A | grep '^\.ws\.')
[[ -z $leftover ]] || fail 'Ctrl-C during saves left a temporary file' "$leftover"

keys C-d
for _ in $(seq 200); do
    [[ -s status ]] && break
    sleep 0.05
done
[[ $(cat status 2>/dev/null) == 0 ]] || fail "Ctrl-D: exit status '$(cat status 2>/dev/null)', expected 0"
[[ $(cat out) == "$printed" ]] || fail 'standard output holds what print wrote, and only that:' "$(cat out)"

if ((failures > 0)); then
    echo "$failures session checks failed"
    exit 1
fi
echo "all session checks passed (line input: $editing)"
