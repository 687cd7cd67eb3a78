#!/usr/bin/env python3
"""Benchmarks quill against tclsh, lua5.4 and python3 and prints a Markdown table.

Every workload exists once per language: bench/<stem>.quill, .tcl, .lua and
.py, the same algorithm in each. A source is a template: @KEY@ stands for a
size and is replaced before the run. Each implementation runs alternately with
the others, RUNS times; the table shows the median time, the peak memory and
how much slower quill is than the fastest peer and than tclsh. Every output
must equal the workload's known answer. Nothing here fails because of a time:
a slow run is reported as a timeout, a crash as a failure.
"""

import argparse
import ctypes
import ctypes.util
import fnmatch
import functools
import math
import os
import resource
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

from quillnum import qnum  # the same number text the peers print

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent

# The number-printing helpers that the peer sources load from their own directory.
HELPERS = ["quillnum.py", "quillnum.lua", "quillnum.tcl"]


# ---------------------------------------------------------------------------
# Implementations


@dataclass
class Impl:
    name: str  # column title
    ext: str  # extension of its sources
    argv: list  # command line before the script's path


def find_quill(path):
    binary = Path(path).resolve()
    if not os.access(binary, os.X_OK):
        sys.exit(f"bench: no quill binary at {binary} (run make, or set QUILL)")
    return Impl("quill", "quill", [str(binary)])


def real_python(path):
    # pyenv and similar shims start a shell script first; time the interpreter itself.
    out = subprocess.run([path, "-c", "import sys; print(sys.executable)"],
                         capture_output=True, text=True)
    return out.stdout.strip() or path


def find_peers():
    """The peers that are installed, and the names of those that are not."""
    wanted = [("tclsh", "tcl", ["tclsh8.6", "tclsh"]),
              ("lua5.4", "lua", ["lua5.4"]),
              ("python3", "py", ["python3"])]
    found, missing = [], []
    for name, ext, commands in wanted:
        path = next((shutil.which(c) for c in commands if shutil.which(c)), None)
        if path is None:
            missing.append(name)
            continue
        if ext == "py":
            path = real_python(path)
        found.append(Impl(name, ext, [path]))
    return found, missing


# ---------------------------------------------------------------------------
# Workloads


@dataclass
class Workload:
    name: str
    stem: str  # sources are bench/<stem>.<ext>
    answer: str  # the exact standard output every implementation must give
    # @KEY@ -> its text, or a function giving the text for a language's extension
    params: dict = field(default_factory=dict)
    stdin: object = None  # a function giving the standard input for an extension, or None


def lines(*texts):
    return "".join(t + "\n" for t in texts)


def sum_after(n):
    return Workload(f"sum_after_{size_name(n)}", "sumAfter", lines(qnum(n * (n + 1) // 2)),
                    {"N": n})


def count_inside(n):
    return Workload(f"count_inside_{size_name(n)}", "countInside", lines(qnum(n)), {"N": n})


def size_name(n):
    return f"{n // 1000000}m" if n % 1000000 == 0 else f"{n // 1000}k"


# One step of the straight-line script, repeated once a line.
STRAIGHT_STEP = {"quill": 'make "x add :x 1', "tcl": "set x [expr {$x + 1}]",
                 "lua": "x = x + 1", "py": "x = x + 1"}
STRAIGHT_LINES = 1_000_000


def straight_line():
    def steps(ext):
        return "\n".join([STRAIGHT_STEP[ext]] * STRAIGHT_LINES)
    return Workload("straight_line_1m", "straightLine", lines(qnum(STRAIGHT_LINES)),
                    {"LINES": steps})


READ_RECORDS = 100_000


@functools.cache
def read_records():
    """The data lines, five numbers each, and their sum."""
    rows = [[(i * 31 + k * 17) % 100 for k in range(5)] for i in range(READ_RECORDS)]
    return [" ".join(map(str, row)) for row in rows], sum(map(sum, rows))


def read_list():
    # quill reads each line with readlist from its own script; peers read the
    # same lines from standard input.
    statement = 'make "s add :s total readlist'

    def records(ext):
        return "\n".join(f"{statement}\n{row}" for row in read_records()[0])

    def data(ext):
        return None if ext == "quill" else "".join(row + "\n" for row in read_records()[0])

    return Workload("readlist_100k", "readList", lines(qnum(read_records()[1])),
                    {"RECORDS": records}, stdin=data)


def printing():
    numbers = range(1, 200 * 1000 + 1)
    return Workload("print_200k", "printing", "".join(f"{i}\n" for i in numbers), {"N": 200})


def lcg(x):
    """The pseudo-random generator the newer workloads draw their data from."""
    return x * 16807 % 2147483647


def merge_sort_nested(n):
    numbers, x = [], 1
    for _ in range(n):
        x = lcg(x)
        numbers.append(x)
    ordered = sorted(numbers)
    checksum = 0
    for v in ordered:
        checksum = (checksum * 31 + v) % 1000003
    return Workload(f"merge_sort_nested_{size_name(n)}", "mergeSortNested",
                    lines(qnum(ordered[0]), qnum(ordered[-1]), qnum(checksum)), {"N": n})


def word_count_globals(n, vocabulary):
    # Word k is "w<k>"; the product of two draws makes low k common and high k rare.
    counts, x = {}, 1
    for _ in range(n):
        y = lcg(x)
        x = lcg(y)
        w = f"w{(y % vocabulary) * (x % vocabulary) // vocabulary}"
        counts[w] = counts.get(w, 0) + 1
    known = [f"w{k}" for k in (0, 1, 10, 100, 1000, vocabulary - 1)]
    distinct = list(counts)  # in order of first appearance
    return Workload(f"word_count_globals_{size_name(n)}", "wordCountGlobals",
                    lines(*(qnum(counts.get(w, 0)) for w in known), qnum(len(distinct)),
                          distinct[0], distinct[-1]),
                    {"N": n, "WORDS": vocabulary})


def workloads():
    return [
        Workload("fib_30", "fib", lines("832040")),
        sum_after(100_000), sum_after(1_000_000),
        count_inside(100_000), count_inside(1_000_000),
        Workload("closures_500k", "closures", lines("1.25125e+09"), {"N": 500}),
        straight_line(),
        printing(),
        Workload("workspace_10k", "workspace", lines("5.0005e+07"), {"N": 10000}),
        read_list(),
        Workload("list_ops", "listOps", lines("4.006e+07"), {"N": 2000, "ROUNDS": 20}),
        Workload("word_ops", "wordOps", lines("40000"), {"N": 2000, "ROUNDS": 200}),
        Workload("bubble_sort", "bubbleSort", lines("2.0087963716e+10"),
                 {"N": 300, "LISTS": 10}),
        Workload("merge_sort_20k", "mergeSort", lines(
            "[2 3359 6573 9993 13382 16524 19693 22936 26115 29438 "
            "32720 35905 39100 42412 45767 49060 52383 55584 58761 62178]", "65535"),
            {"N": 20000}),
        merge_sort_nested(20_000),
        word_count_globals(200_000, 5000),
        Workload("sieve_param_1m", "sieveParam", lines("78498"), {"N": 1_000_000}),
    ]


def select_workloads(all_workloads, patterns):
    """Workloads whose name starts with a pattern or matches it as a glob."""
    if not patterns:
        return all_workloads

    def matches(name, p):
        return name.startswith(p) or fnmatch.fnmatch(name, p)

    chosen = [w for w in all_workloads if any(matches(w.name, p) for p in patterns)]
    if not chosen:
        sys.exit(f"bench: no workload matches {','.join(patterns)}; "
                 f"there are {', '.join(w.name for w in all_workloads)}")
    return chosen


# ---------------------------------------------------------------------------
# Preparing and running one program


def source_text(workload, ext):
    text = (BENCH / f"{workload.stem}.{ext}").read_text()
    for key, value in workload.params.items():
        if f"@{key}@" in text:
            text = text.replace(f"@{key}@", str(value(ext) if callable(value) else value))
    return text


def prepare(workload, impl, tmp):
    """Writes the program (and its input) into a directory of its own; returns
    that directory, the script and the input file (or None)."""
    work = Path(tmp) / workload.name / impl.name
    work.mkdir(parents=True)
    script = work / f"{workload.stem}.{impl.ext}"
    script.write_text(source_text(workload, impl.ext))
    for helper in HELPERS:
        shutil.copy(BENCH / helper, work)
    stdin = workload.stdin(impl.ext) if workload.stdin else None
    stdin_path = None
    if stdin is not None:
        stdin_path = work / "input.txt"
        stdin_path.write_text(stdin)
    return work, script, stdin_path


@dataclass
class Outcome:
    status: str  # "ok", "wrong", "fail" or "timeout"
    seconds: float = 0.0
    rss_kb: int = 0
    detail: str = ""


def memory_limit(mb):
    # Runs in the child before exec: a runaway program fails instead of
    # taking the machine's memory.
    def limit():
        if mb > 0:
            resource.setrlimit(resource.RLIMIT_AS, (mb << 20, mb << 20))
    return limit


# Linux counts a process's peak memory from the size of the process that forked
# it, and this runner is large, so a small shell starts each program in the
# background and writes down its pid. The shell exits at once; as a subreaper
# the runner inherits the program and reads the program's own figures with
# wait4. The shell's start, about a millisecond, counts in the time. Standard
# input goes by way of fd 3, since sh gives a background job /dev/null in
# place of its own standard input.
# The program waits on the fifo .go until the runner watches its pid, so that it cannot exit, and be
# reaped by the launcher, before the runner looks.
LAUNCH = 'exec 3<&0; (read _ <.go; exec "$@" <&3 3<&-) & echo $! > .pid'
PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("bench: prctl(PR_SET_CHILD_SUBREAPER) failed")


def spawn(argv, cwd, stdin, stdout, stderr, memlimit_mb):
    """Starts argv through the launcher; returns the program's pid and its
    process group (the launcher's new one)."""
    go = Path(cwd) / ".go"
    if not go.exists():
        os.mkfifo(go)
    shell = subprocess.Popen(["/bin/sh", "-c", LAUNCH, "sh"] + argv, cwd=cwd, stdin=stdin,
                             stdout=stdout, stderr=stderr, start_new_session=True,
                             preexec_fn=memory_limit(memlimit_mb))
    shell.wait()
    return int((Path(cwd) / ".pid").read_text()), shell.pid


def run_once(impl, work, script, stdin_path, timeout, memlimit_mb):
    """Runs the program once; the output stays in work/stdout.txt."""
    out_path, err_path = work / "stdout.txt", work / "stderr.txt"
    with open(out_path, "wb") as out, open(err_path, "wb") as err, \
            open(stdin_path or os.devnull, "rb") as inp:
        start = time.perf_counter()
        pid, group = spawn(impl.argv + [script.name], work, inp, out, err, memlimit_mb)
        finished = False
        try:
            finished = wait_for_exit(pid, timeout, work)
        finally:
            if not finished:  # a timeout, or the runner interrupted
                kill_group(group)
        _, status, usage = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if not finished:
        return Outcome("timeout", seconds, usage.ru_maxrss, f"no answer within {timeout:g} s")
    if code != 0:
        return Outcome("fail", seconds, usage.ru_maxrss, failure_detail(code, err_path))
    return Outcome("ok", seconds, usage.ru_maxrss)


def wait_for_exit(pid, timeout, work):
    """Lets the process go on and gives true when it exits within the timeout."""
    fd = os.pidfd_open(pid)
    try:
        with open(work / ".go", "w") as go:
            go.write("\n")
        ready, _, _ = select.select([fd], [], [], timeout)
    finally:
        os.close(fd)
    return bool(ready)


def kill_group(group):
    # The launcher's process group holds the program and whatever it started.
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


def failure_detail(code, err_path):
    how = f"killed by signal {-code}" if code < 0 else f"exit status {code}"
    err = err_path.read_text(errors="replace").strip().splitlines()
    return f"{how}: {err[0][:120]}" if err else how


def check_output(outcome, work, answer):
    """Turns an ok run whose output differs from the answer into a wrong one."""
    if outcome.status != "ok":
        return outcome
    got = (work / "stdout.txt").read_text(errors="replace")
    if got == answer:
        return outcome
    outcome.status, outcome.detail = "wrong", first_difference(got, answer)
    return outcome


def first_difference(got, answer):
    got_lines, want_lines = got.splitlines(), answer.splitlines()
    for i, want in enumerate(want_lines):
        line = got_lines[i] if i < len(got_lines) else "(nothing)"
        if line != want:
            return f"line {i + 1}: expected {want[:60]!r}, got {line[:60]!r}"
    return f"expected {len(want_lines)} lines, got {len(got_lines)}"


# ---------------------------------------------------------------------------
# Measuring a workload


def measure(workload, impls, args, tmp):
    """Runs every implementation args.runs times, rotating their order each
    round; returns the summary Outcome per implementation name."""
    prepared = {impl.name: prepare(workload, impl, tmp) for impl in impls}
    runs = {impl.name: [] for impl in impls}
    for rnd in range(args.runs):
        shift = rnd % len(impls)
        for impl in impls[shift:] + impls[:shift]:
            if any(o.status != "ok" for o in runs[impl.name]):
                continue  # a failure or timeout is not repeated
            work, script, stdin_path = prepared[impl.name]
            outcome = run_once(impl, work, script, stdin_path, args.timeout, args.memlimit)
            outcome = check_output(outcome, work, workload.answer)
            runs[impl.name].append(outcome)
            progress(f"  {workload.name} {impl.name} run {rnd + 1}: "
                     f"{outcome.status} {outcome.seconds:.3f} s")
    return {name: summarize(outcomes) for name, outcomes in runs.items()}


def summarize(outcomes):
    bad = [o for o in outcomes if o.status != "ok"]
    if bad:
        return bad[0]
    return Outcome("ok", statistics.median(o.seconds for o in outcomes),
                   max(o.rss_kb for o in outcomes))


def progress(text):
    print(text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------
# The report


def fmt_time(seconds):
    return f"{seconds:.3g} s" if seconds < 100 else f"{seconds:.0f} s"


def fmt_mem(kb):
    mb = kb / 1024
    return f"{mb:.1f} MB" if mb < 100 else f"{mb:.0f} MB"


def fmt_status(outcome):
    return {"timeout": "**timeout**", "fail": "**fail**", "wrong": "**WRONG**"}[outcome.status]


def peer_cell(outcome):
    if outcome.status != "ok":
        return fmt_status(outcome)
    return f"{fmt_time(outcome.seconds)}, {fmt_mem(outcome.rss_kb)}"


def ratio(quill, peers):
    """quill's time over the fastest of the given peers, or None."""
    times = [p.seconds for p in peers if p.status == "ok"]
    if quill.status != "ok" or not times:
        return None
    return quill.seconds / min(times)


def fmt_ratio(r):
    if r is None:
        return "—"
    return f"{r:.0f}×" if r >= 100 else f"{r:.3g}×"


def geomean(values):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    mean = math.exp(sum(math.log(v) for v in values) / len(values))
    return f"{fmt_ratio(mean)} ({len(values)} workload{'s' if len(values) > 1 else ''})"


def table(results, peers):
    """results: (workload name, {impl name: Outcome}) in order."""
    has_tcl = any(p.name == "tclsh" for p in peers)
    head = ["workload", "quill", "quill mem"] + [p.name for p in peers] + ["quill / fastest peer"]
    head += ["quill / tclsh"] if has_tcl else []
    rows = ["| " + " | ".join(head) + " |",
            "|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|"]
    fastest, versus_tcl = [], []
    for name, outcomes in results:
        quill = outcomes["quill"]
        others = [outcomes[p.name] for p in peers]
        fastest.append(ratio(quill, others))
        row = [name, fmt_time(quill.seconds) if quill.status == "ok" else fmt_status(quill),
               fmt_mem(quill.rss_kb) if quill.rss_kb else "—"]
        row += [peer_cell(o) for o in others] + [fmt_ratio(fastest[-1])]
        if has_tcl:
            versus_tcl.append(ratio(quill, [outcomes["tclsh"]]))
            row.append(fmt_ratio(versus_tcl[-1]))
        rows.append("| " + " | ".join(row) + " |")
    mean = ["geometric mean", "", ""] + [""] * len(peers) + [geomean(fastest)]
    mean += [geomean(versus_tcl)] if has_tcl else []
    rows.append("| " + " | ".join(mean) + " |")
    return "\n".join(rows)


def notes(results, missing, args, quill):
    """What the table cannot show: the settings, missing peers, every run that
    failed, timed out or gave a wrong answer."""
    out = [f"quill: `{quill.argv[0]}`; runs each: {args.runs}, median time, peak memory; "
           f"timeout {args.timeout:g} s"
           + (f", memory limit {args.memlimit} MB" if args.memlimit else "") + "."]
    if missing:
        out.append(f"Not installed, skipped: {', '.join(missing)}.")
    for name, outcomes in results:
        for impl, o in outcomes.items():
            if o.status != "ok":
                out.append(f"- {name}, {impl}: {o.status}: {o.detail}")
    if any(o.status == "wrong" for _, outcomes in results for o in outcomes.values()):
        out.append("**Some outputs differ from the known answers.**")
    return "\n".join(out)


# ---------------------------------------------------------------------------


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quill", default=str(ROOT / "build" / "quill"),
                   help="the quill binary to measure (default build/quill)")
    p.add_argument("--runs", type=int, default=3, help="runs per implementation (default 3)")
    p.add_argument("--timeout", type=float, default=60,
                   help="seconds before a run is stopped (default 60)")
    p.add_argument("--memlimit", type=int, default=8192,
                   help="address-space limit per run in MB, 0 for none (default 8192)")
    p.add_argument("--only", default="",
                   help="comma-separated workload names, prefixes or globs (default all)")
    p.add_argument("--list", action="store_true", help="list the workloads and stop")
    args = p.parse_args()
    args.runs = max(args.runs, 1)
    return args


def stop_cleanly_on_term():
    # SIGTERM then unwinds like Ctrl-C, so the running program is killed too.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))


def main():
    stop_cleanly_on_term()
    args = parse_args()
    chosen = select_workloads(workloads(), [p for p in args.only.split(",") if p])
    if args.list:
        print("\n".join(w.name for w in chosen))
        return
    quill = find_quill(args.quill)
    become_subreaper()
    peers, missing = find_peers()
    if missing:
        progress(f"bench: not installed, skipped: {', '.join(missing)}")
    results = []
    with tempfile.TemporaryDirectory(prefix="quill-bench-") as tmp:
        for workload in chosen:
            progress(f"{workload.name}")
            results.append((workload.name, measure(workload, [quill] + peers, args, tmp)))
            shutil.rmtree(Path(tmp) / workload.name)  # the generated scripts are large
    print(table(results, peers))
    print()
    print(notes(results, missing, args, quill))


if __name__ == "__main__":
    main()
