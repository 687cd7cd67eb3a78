#!/bin/sh
# Runs quill in the way a script case's .launch file names, in the current directory, and exits
# with quill's status as a shell shows it (128 + the number of a signal that ended it).
#   full            standard output is /dev/full
#   closed          standard output is closed
#   pipe N          standard output is a pipe whose reader takes N lines and goes away; SIGPIPE
#                   is ignored, so the program sees the failed write itself
#   signal SIG      SIG is sent once the program has made the file "ready"
#   unprivileged    run as user nobody when started as root, so file permissions apply
# Usage: launch.sh MODE [ARG] -- QUILL [ARGUMENTS...]
mode=$1
shift
arg=
if [ "$1" != "--" ]; then
    arg=$1
    shift
fi
shift

case $mode in
full)
    exec "$@" >/dev/full
    ;;
closed)
    exec "$@" >&-
    ;;
pipe)
    trap '' PIPE
    { "$@"; echo $? >.quillStatus; } | head -n "$arg"
    exit "$(cat .quillStatus)"
    ;;
signal)
    # a job started with & would ignore SIGINT
    env --default-signal=INT "$@" &
    quill=$!
    waited=0
    while [ ! -e ready ] && [ "$waited" -lt 2000 ]; do
        sleep 0.01
        waited=$((waited + 1))
    done
    kill -s "$arg" "$quill"
    wait "$quill" 2>/dev/null # the shell would report the signal there
    ;;
unprivileged)
    if [ "$(id -u)" -ne 0 ]; then
        exec "$@"
    fi
    chmod 0777 .
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
    ;;
*)
    echo "launch.sh: unknown mode $mode" >&2
    exit 99
    ;;
esac
