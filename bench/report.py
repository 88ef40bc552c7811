#!/usr/bin/env python3
"""Runs the benchmarks of a Release build tree and writes the table of results.

usage: report.py BUILD_DIR [PAGE]

Prints the table and, given PAGE, writes it there with the machine it was
measured on. Three sources:
- accrual_bench (Google Benchmark): the accrual's loop against a bare loop of
  the same three operations, interleaved repetitions, best and median; the largest
  count at rates whose sequence repeats;
- numbers_bench (Google Benchmark): converting a token and formatting a
  result, typical ones against the slowest of the hardest, every token
  against glibc's strtold and MPFR, and the batch mode on a hundred
  thousand lines of each kind;
- screen_bench: the bytes of a recorded run through the renderer and through
  ncurses;
- the program itself on a pseudo-terminal: time from start to the first
  drawn frame, and its peak resident memory.
"""

import datetime
import json
import os
import platform
import pty
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import time

import fcntl
import termios

REPETITIONS = 20
START_RUNS = 7
LARGEST_COUNT = 2147483647


def run_accrual_bench(build):
    out = subprocess.run(
        [
            os.path.join(build, "bench", "accrual_bench"),
            "--benchmark_format=json",
            f"--benchmark_repetitions={REPETITIONS}",
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_min_time=0.2",
        ],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    report = json.loads(out)
    runs = {}
    for bench in report["benchmarks"]:
        if bench.get("run_type") != "iteration":
            continue
        runs.setdefault(bench["run_name"], []).append(bench)
    return report["context"], runs


NUMBER_REPETITIONS = 10
BATCH_LINES = 100000
BATCH_RUNS = 5


def run_numbers_bench(build):
    out = subprocess.run(
        [
            os.path.join(build, "bench", "numbers_bench"),
            "--benchmark_format=json",
            f"--benchmark_repetitions={NUMBER_REPETITIONS}",
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_min_time=0.05",
        ],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    runs = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("run_type") == "iteration":
            runs.setdefault(bench["run_name"], []).append(bench)
    return runs


def typical_and_slowest(runs, name):
    """The typical case (argument 0) and the hard one of the largest median:
    each as (label, times in ns)."""
    cases = sorted((int(run.split("/")[1]), times) for run, times in runs.items()
                   if run.startswith(name + "/"))
    labelled = [(times[0]["label"].strip(), [t * 1e3 for t in microseconds(times)])
                for _, times in cases]
    return labelled[0], max(labelled[1:], key=lambda case: statistics.median(case[1]))


def batch_lines(kind):
    """A hundred thousand answer lines: typical amounts, rates and counts, or
    amounts and rates near either end of the range with results there."""
    if kind == "typical":
        lines = (b"%d.%02d 0.5 %d\n" % (i % 1000 + 1, i % 100, i % 50) for i in range(BATCH_LINES))
    else:
        lines = (b"%d.%03de-4935 %de4900 0\n" % (i % 9 + 1, i % 1000, i % 9 + 1) if i % 2 else
                 b"%d.%03de4930 %de-4940 0\n" % (i % 9 + 1, i % 1000, i % 9 + 1)
                 for i in range(BATCH_LINES))
    return b"".join(lines) + b"0\n"


def time_batch(program, answers):
    """Seconds for the batch mode to answer, the best of BATCH_RUNS runs."""
    best = None
    for _ in range(BATCH_RUNS):
        t0 = time.perf_counter()
        subprocess.run([program, "--batch"], input=answers, stdout=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - t0
        best = elapsed if best is None else min(best, elapsed)
    return best


def ns_per_step(runs):
    # items are steps; real time per step in ns
    return [1e9 / run["items_per_second"] for run in runs]


def microseconds(runs):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    return [run["real_time"] * scale[run["time_unit"]] for run in runs]


def run_screen_bench(build):
    out = subprocess.run(
        [os.path.join(build, "bench", "screen_bench")], check=True, capture_output=True, text=True
    ).stdout
    return json.loads(out)


def start_program(program, args=()):
    """Starts the program on a new 80 x 25 pseudo-terminal, as a session of
    its own; returns (pid, master fd, start time). posix_spawn, so that the
    time from here is the program's start and not this script's fork."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = {k: v for k, v in os.environ.items() if k != "COLORTERM"}
    env["TERM"] = "xterm-256color"
    actions = [(os.POSIX_SPAWN_DUP2, slave, fd) for fd in (0, 1, 2)]
    actions.append((os.POSIX_SPAWN_CLOSE, master))
    t0 = time.perf_counter()
    pid = os.posix_spawn(program, [program, *args], env, file_actions=actions, setsid=True)
    os.close(slave)
    return pid, master, t0


# What a UTF-8 terminal of the usual widths answers to the program's two
# cursor position requests at the start: after one glyph, and after three.
POSITION_ANSWERS = [b"\x1b[1;2R", b"\x1b[1;4R"]


def read_until_quiet(fd, quiet_seconds, limit_seconds=30):
    """Reads until nothing came for quiet_seconds, answering cursor position
    requests as a terminal does; returns [(time, bytes)]."""
    chunks = []
    asked = 0
    deadline = time.perf_counter() + limit_seconds
    while time.perf_counter() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet_seconds)
        if not ready:
            break
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        chunks.append((time.perf_counter(), data))
        for _ in range(data.count(b"\x1b[6n")):
            os.write(fd, POSITION_ANSWERS[min(asked, len(POSITION_ANSWERS) - 1)])
            asked += 1
    return chunks


def finish(pid, fd):
    while True:
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    os.close(fd)
    return os.waitpid(pid, 0)[1]


def time_to_first_frame(program, args=()):
    """Seconds from the start until the first frame has arrived whole: the
    opening's first pause (256 ms) follows it, so it ends where the output
    first rests for 100 ms."""
    pid, fd, t0 = start_program(program, args)
    chunks = read_until_quiet(fd, 0.1)
    try:
        os.kill(pid, signal.SIGINT)  # the break key ends it
    except ProcessLookupError:
        pass
    finish(pid, fd)
    return chunks[-1][0] - t0 if chunks else None


def peak_memory_kib(program):
    """Peak resident memory of a whole run (the opening, one dialogue pass, the
    end). Read as VmHWM from /proc just before the end: getrusage's ru_maxrss
    of a child started from here would also count this script's own memory,
    which the child holds until its exec."""
    pid, fd, _ = start_program(program)
    read_until_quiet(fd, 1.0)  # the opening, up to the first prompt
    for answer in (b"10\r", b"0.5\r", b"100\r"):
        os.write(fd, answer)
        read_until_quiet(fd, 0.3)
    with open(f"/proc/{pid}/status") as status:
        peak = int(re.search(r"VmHWM:\s+(\d+) kB", status.read()).group(1))
    os.write(fd, b"0\r")
    code = finish(pid, fd)
    if not os.WIFEXITED(code) or os.WEXITSTATUS(code) != 0:
        sys.exit(f"report.py: the program ended with status {code:#x}")
    return peak


def machine(build, context):
    model = "unknown"
    try:
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        match = re.search(r"^Model name:\s*(.+)$", lscpu, re.M)
        if match:
            model = match.group(1).strip()
        match = re.search(r"^Hypervisor vendor:\s*(.+)$", lscpu, re.M)
        if match:
            model += f" (a virtual machine on {match.group(1).strip()})"
    except OSError:
        pass
    compiler = "unknown"
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        match = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.+)$", cache.read(), re.M)
    if match:
        version = subprocess.run(
            [match.group(1), "--version"], capture_output=True, text=True
        ).stdout.splitlines()
        compiler = version[0] if version else match.group(1)
    return {
        "cpu": model,
        "cores": os.cpu_count(),
        "mhz": context.get("mhz_per_cpu"),
        "compiler": compiler,
        "system": f"{platform.system()} {platform.release()}",
        "benchmark": context.get("library_build_type", "?"),
    }


def token_table(runs):
    """Every token's conversion by accrue, glibc's strtold and MPFR at 64
    bits: the median of each, in ns."""
    lines = [
        f"| Token read, median ns of {NUMBER_REPETITIONS} | accrue | glibc strtold | MPFR at 64 bits |",
        "|---|---:|---:|---:|",
    ]
    cases = sorted(int(run.split("/")[1]) for run in runs if run.startswith("BM_Convert/"))
    for case in cases:
        label = runs[f"BM_Convert/{case}"][0]["label"].strip()
        medians = [statistics.median(microseconds(runs[f"{name}/{case}"])) * 1e3
                   for name in ("BM_Convert", "BM_ConvertStrtold", "BM_ConvertMpfr")]
        lines.append(f"| `{label}` | " + " | ".join(f"{m:.0f}" for m in medians) + " |")
    return "\n".join(lines)


def numbers_table(conversion, formatting, batch):
    lines = [
        f"| Number routines, ns a call | best of {NUMBER_REPETITIONS} | median |",
        "|---|---:|---:|",
    ]
    for what, (typical, slowest) in (("conversion of", conversion), ("formatting of", formatting)):
        for kind, (label, times) in (("typical", typical), ("slowest hard", slowest)):
            lines.append(f"| {what} the {kind} `{label}` "
                         f"| {min(times):.0f} | {statistics.median(times):.0f} |")
    lines += [
        "",
        f"| Batch mode, {BATCH_LINES} lines (best of {BATCH_RUNS}) | s |",
        "|---|---:|",
        f"| typical answers | {batch['typical']:.3f} |",
        f"| amounts and rates near either end of the range | {batch['hard']:.3f} |",
    ]
    return "\n".join(lines)


def table(accrual, largest, screen, start, floor, memory):
    program, bare, software = accrual
    best = min(program) / min(bare)
    middle = statistics.median(program) / statistics.median(bare)
    lines = [
        f"| Accrual (amount 10, rate 0.5, 2^20 steps a run) | best of {len(program)} | median |",
        "|---|---:|---:|",
        f"| program's loop (`AccrueInterest`), ns/step "
        f"| {min(program):.3f} | {statistics.median(program):.3f} |",
        f"| bare loop of the same three operations, ns/step "
        f"| {min(bare):.3f} | {statistics.median(bare):.3f} |",
        f"| ratio program / bare | {best:.3f} | {middle:.3f} |",
    ]
    for rate, times in software:
        lines += [
            f"| program's loop on the software arithmetic, rate {rate}, ns/step "
            f"| {min(times):.3f} | {statistics.median(times):.3f} |",
            f"| ratio software (rate {rate}) / bare "
            f"| {min(times) / min(bare):.3f} | {statistics.median(times) / statistics.median(bare):.3f} |",
        ]
    for rate, times in largest:
        lines.append(
            f"| {LARGEST_COUNT} steps at rate {rate} (amount 10), µs "
            f"| {min(times):.2f} | {statistics.median(times):.2f} |"
        )
    ours, curses = screen["ours"], screen["ncurses"]
    lines += [
        "",
        f"| Screen updates, bytes sent (xterm-256color, 16 colours) | ours | ncurses |",
        "|---|---:|---:|",
        f"| whole run ({screen['frames']} updates) | {ours['whole_run']} | {curses['whole_run']} |",
        f"| full opening ({screen['opening_frames']} updates, start-up included) "
        f"| {ours['opening']} | {curses['opening']} |",
        f"| one echoed key | {ours['echoed_key']} | {curses['echoed_key']} |",
        f"| time for all updates (ncurses: its window filled cell by cell, then wrefresh) "
        f"| {ours['microseconds']:.0f} µs | {curses['microseconds']:.0f} µs |",
    ]
    ours24, curses24 = screen["ours_truecolor"], screen["ncurses_truecolor"]
    reference = (lambda part: str(curses24[part])) if curses24 else (lambda part: "—")
    lines += [
        "",
        "| The same in 24-bit colour (ncurses: xterm-direct) | ours | ncurses |",
        "|---|---:|---:|",
        f"| whole run | {ours24['whole_run']} | {reference('whole_run')} |",
        f"| full opening | {ours24['opening']} | {reference('opening')} |",
        f"| one echoed key | {ours24['echoed_key']} | {reference('echoed_key')} |",
    ]
    first_times = [t for t in start if t is not None]
    floor_times = [t for t in floor if t is not None]
    lines += [
        "",
        "| Program on an 80 x 25 pseudo-terminal | |",
        "|---|---:|",
        f"| start to first drawn frame (median of {len(first_times)}) "
        f"| {statistics.median(first_times) * 1e3:.2f} ms |",
        f"| the same for `/bin/echo x`, starting any program here "
        f"| {statistics.median(floor_times) * 1e3:.2f} ms |",
        f"| peak resident memory (VmHWM) | {memory} KiB |",
    ]
    return "\n".join(lines), best


def notes(ratio, screen):
    found = []
    if ratio > 1.05:
        found.append(f"The program's loop is {100 * (ratio - 1):.1f} % slower than the bare loop.")
    for colours, ours_name, curses_name in (("", "ours", "ncurses"),
                                            (" in 24-bit colour", "ours_truecolor", "ncurses_truecolor")):
        if not screen[curses_name]:
            continue
        for part, name in (("whole_run", "whole run"), ("opening", "opening"),
                           ("echoed_key", "echoed key")):
            ours, curses = screen[ours_name][part], screen[curses_name][part]
            if ours > curses:
                found.append(f"The renderer sends more than ncurses{colours}: {name}, "
                             f"{ours} against {curses} bytes.")
    return found


def page(text, found, info):
    today = datetime.date.today().isoformat()
    return f"""# Benchmarks

Written by `make bench` on {today}: a Release build, then the runs below.

Machine: {info['cpu']}, {info['cores']} cores\
{f", {info['mhz']} MHz" if info['mhz'] else ""}; {info['system']}; {info['compiler']}.

{text}
{"".join(chr(10) + "- " + note for note in found)}

How each figure is measured:

- Accrual: Google Benchmark, {REPETITIONS} repetitions of each loop, interleaved
  in random order; the best and the median run of each. Other work on the
  machine only ever adds time, so the best runs compare the loops
  themselves. The program's loop is `AccrueInterest` itself,
  with its overflow test, the terminal and break-key look every 4096 steps
  and its watch for a repeating amount; the bare loop is the product, the
  quotient and the sum and nothing else. Each step waits for the one before,
  so both run at the latency of those three x87 operations.
- The software arithmetic: the same loop on the software extended type, as
  a build with it (`make soft`, aarch64) runs it, at rate 0.5 and at -0.5,
  where each sum is a difference; its ratio is to the same bare x87 loop.
- The largest count: amount 10, count {LARGEST_COUNT}. At rate 0 and 1e-30
  the amount never changes, at -200 it flips between 10 and -10; the watch
  finds the repetition within the first steps and the rest of the count is
  cut to its remainder. Doing every step would take about
  {LARGEST_COUNT} × the ns/step above.
- Number routines: Google Benchmark, {NUMBER_REPETITIONS} repetitions of each
  case, interleaved; a typical token (`16.47`) and result, and the slowest
  (by median) of the hardest: tokens and values near either end of the
  extended range, where the powers of ten that convert and scale them are
  the largest, with one digit or with as many as a token holds, and the
  tokens of 64 characters nearest to a rounding edge and one that is an
  edge; each token is read by glibc's `strtold` and by MPFR's
  `mpfr_strtofr` at 64 bits, rounding to nearest, as well. Batch mode:
  the program itself on {BATCH_LINES} answer lines from a pipe, results to
  /dev/null: typical amounts, rates and counts, or amounts and rates near
  10^±4935 with results there.
- Screen updates: a real run (the opening and four dialogue passes with
  typed keys, a rejected answer and a Backspace, and the zero amount) is
  recorded on the headless console, one screen per update, with a fixed
  random seed. The same screens go through the program's renderer and
  through ncurses (newterm for xterm-256color into a memory file, a colour
  pair for each of the 128 attribute colours, each cell as its glyph, the
  cursor placed, wrefresh), and the bytes each sends are counted. Ours is
  what the terminal back end sends for xterm-256color's terminfo entry
  (bce, ech and rep): the modes it resets and the clearing first, each
  update marked as one synchronized frame, the colours that mean the same
  under the Linux console's rule; ncurses' includes what it sends on its
  first refresh. The opening ends where the program first waits for a key;
  the echoed key is the first typed one. In 24-bit colour ncurses runs for
  xterm-direct, where the terminfo database has it (ncurses-term).
- Start: the built program on a new pseudo-terminal of 80 × 25, from just
  before posix_spawn until its first frame has arrived whole on the
  terminal's side (the opening's first pause follows it; the cursor
  position requests of the width check answered as a terminal does), median of
  {START_RUNS} runs; the floor under it, process start-up and the
  pseudo-terminal, is the same measure for `/bin/echo x`. Peak memory: VmHWM
  of the program's process at the end of a run through the opening and one
  dialogue pass (getrusage's ru_maxrss for the child would report the
  spawning script's own high-water mark, which Linux carries across exec).
"""


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    program = os.path.join(build, "accrue")

    context, runs = run_accrual_bench(build)
    software = [
        (rate, ns_per_step(runs[f"BM_SoftwareLoop/{arg}"]))
        for arg, rate in enumerate(["0.5", "-0.5"])
    ]
    accrual = (ns_per_step(runs["BM_ProgramLoop"]), ns_per_step(runs["BM_BareLoop"]), software)
    largest = [
        (rate, microseconds(runs[f"BM_LargestCount/{arg}"]))
        for arg, rate in enumerate(["0", "-200", "1e-30"])
    ]
    numbers = run_numbers_bench(build)
    batch = {kind: time_batch(program, batch_lines(kind)) for kind in ("typical", "hard")}
    screen = run_screen_bench(build)
    start = [time_to_first_frame(program) for _ in range(START_RUNS)]
    floor = [time_to_first_frame("/bin/echo", ["x"]) for _ in range(START_RUNS)]
    memory = peak_memory_kib(program)

    text, ratio = table(accrual, largest, screen, start, floor, memory)
    text += "\n\n" + numbers_table(typical_and_slowest(numbers, "BM_Convert"),
                                   typical_and_slowest(numbers, "BM_Format"), batch)
    text += "\n\n" + token_table(numbers)
    found = notes(ratio, screen)
    print(text)
    for note in found:
        print(note)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as out:
            out.write(page(text, found, machine(build, context)))
        print(f"\nwritten to {sys.argv[2]}")


if __name__ == "__main__":
    main()
