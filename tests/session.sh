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

# startSession NAME ARGS...: quill with ARGS in the tmux session NAME, which the checks below then
# look at; its standard output goes to the file NAME.out, so the screen shows standard error and
# the echo only, and its status to NAME.status. The history is kept in a scratch home.
target=
startSession() {
    target=$1
    shift
    local command
    command=$(printf '%q ' env -u XDG_STATE_HOME HOME="$work/home" "$quill" "$@")
    inTmux new-session -d -s "$target" -x 150 -y 60 -c "$work" \
        "$command >$target.out; echo \$? >$target.status"
}

# endSession: Ctrl-D, then the session's exit status must be 0.
endSession() {
    keys C-d
    for _ in $(seq 200); do
        [[ -s $target.status ]] && break
        sleep 0.05
    done
    local status
    status=$(cat "$target.status" 2>/dev/null)
    [[ $status == 0 ]] || fail "$target: Ctrl-D: exit status '$status', expected 0"
}

# The screen without the ^C a terminal echoes when it does, and without trailing white space.
screen() {
    local text
    text=$(inTmux capture-pane -p -t "$target" 2>/dev/null)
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

keys() { inTmux send-keys -t "$target" "$@"; }
typeLine() { keys -l "$1" && keys Enter; }

startSession quill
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
# w's call shows its value, the 3 mul was left with
printed=$'3\n[1 2 3]\n3\nx\n[1 2]\n3\nalive\n5'

if [[ $editing == readline ]]; then
    keys Up
    expectEnd 'history' 'quill> print 5'
    keys BSpace && typeLine 6
    expectEnd 'edited line' $'quill> print 6\nquill>'
    printed+=$'\n6'
fi

# a statement whose value nothing takes shows it as print writes it, each of a line in turn; one
# that prints or makes shows nothing more
typeLine 'add 1 2 [a [b]] "abc'
expectEnd 'values shown' $'quill> add 1 2 [a [b]] "abc\nquill>'
typeLine 'make "v sub 9 2 print :v'
expectEnd 'make and print' $'quill> make "v sub 9 2 print :v\nquill>'
typeLine 'make "twice [[x] [return mul 2 :x]]'
typeLine 'twice :v'
expectEnd 'a call' $'quill> twice :v\nquill>'
printed+=$'\n3\n[a [b]]\nabc\n7\n14'
# a name that is no function yet is no value and shows nothing; the values after it show once,
# and a binding later makes it callable, as in a script
typeLine 'nosuch'
expectEnd 'no value to show' $'quill> nosuch\nquill>'
typeLine 'add 1 1'
expectEnd 'a value after a name set aside' $'quill> add 1 1\nquill>'
typeLine 'make "nosuch [[] [print "late]]'
expectEnd 'a late call' $'quill> make "nosuch [[] [print "late]]\nquill>'
printed+=$'\n2\nlate'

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

# a statement over two lines, the last typed, is one entry of the history
typeLine 'print word "multi'
expectEnd 'unfinished word' $'quill> print word "multi\n  ...>'
typeLine '"line'
expectEnd 'finished over two lines' $'  ...> "line\nquill>'
printed+=$'\nmultiline'

endSession
[[ $(cat quill.out) == "$printed" ]] ||
    fail 'standard output holds what print wrote and the values shown, and only that:' "$(cat quill.out)"

# -i: the -e texts run first, an error among them is reported, then the session goes on with
# their variables
startSession again -i -e 'make "longname 42' -e 'print first []'
expectLine '-i: the error of the texts' 'panic: first: empty word or list'
expectEnd '-i: the session after the error' 'quill>' || exit 1
if [[ $editing == readline ]]; then
    # the history of the session before, in the default place when XDG_STATE_HOME is unset
    [[ -s home/.local/state/quill/history ]] || fail 'no history file in ~/.local/state/quill'
    keys Up
    expectEnd 'history of the session before' 'quill> print word "multi "line'
    keys C-u
    # Tab completes a bound name after a colon, and an operation's name
    keys -l 'print :longn' && keys Tab
    expectEnd 'completion of a bound name' 'quill> print :longname'
    keys Enter
    keys -l 'butf' && keys Tab
    expectEnd 'completion of an operation' 'quill> butfirst'
    typeLine '[a b]'
    expectEnd 'completed statement' $'quill> butfirst [a b]\nquill>'
    printed=$'42\n[b]'
else
    typeLine 'print :longname'
    expectEnd '-i: the variables of the texts' $'quill> print :longname\nquill>'
    printed=42
fi
endSession
[[ $(cat again.out) == "$printed" ]] || fail '-i: standard output:' "$(cat again.out)"

# a variable read last in a statement that binds it again, given to a call that fails, is still
# bound as it was: the session's variables outlive the error, in a list run at the top level as in
# one that a loaded file runs
startSession kept
expectEnd 'kept: first prompt' 'quill>' || exit 1
typeLine 'make "v [1 2]'
typeLine 'make "fails [[l] [return add 1 :l]]'
typeLine 'run [make "v fails :v]'
expectLine 'kept: the call in a list fails' '  in fails, called at <stdin>:3:14'
typeLine 'print :v'
printf 'run [make "v fails :v]\n' >failing
typeLine 'load "failing'
expectLine 'kept: the call in a file fails' '  in load of failing, called at <stdin>:5:1'
typeLine 'print :v'
expectEnd 'kept: after the errors' $'quill> print :v\nquill>'
endSession
[[ $(cat kept.out) == $'[1 2]\n[1 2]' ]] || fail 'kept: standard output:' "$(cat kept.out)"

if ((failures > 0)); then
    echo "$failures session checks failed"
    exit 1
fi
echo "all session checks passed (line input: $editing)"
