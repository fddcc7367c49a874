#!/usr/bin/env python3
"""Runs damaged copies of the example jobs through keltrano and fails on a crash.

Mutant k is fixed by the seed and k alone, so every run tries the same mutants in the same order;
the time budget only decides how far down the list a run gets. A mutant fails the run when the
program reports a sanitizer error, dies by a signal, runs past the time limit or grows past the
memory limit. Any exit status is fine otherwise: a damaged job is expected to stop with its error.

Decks never hold file commands, CMD or DOS lines: those run shell commands and touch files outside
the job folder. Lines that would read as one are dropped from the examples, and a mutant that
would contain one is not run.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

FILE_COMMANDS = ("RENFILE", "DELFILE", "MAKEDIR", "DELDIR", "CHNGDIR", "WRKDIR", "WRKNAM", "RUNFILE", "CMD")
NUMBER = re.compile(rb"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?")
REPLACEMENTS = [b"0", b"-1", b"1e308", b"-1e308", b"1e-308", b"99999999", b"100000000", b"2147483647",
                b"2147483648", b"-2147483648", b"4294967296", b"NaN", b"nan", b"Inf", b"-inf", b"1e999",
                b"0.0000001", b"3*7", b"1,", b"x"]
SANITIZER_MARKS = (b"AddressSanitizer", b"LeakSanitizer", b"UndefinedBehaviorSanitizer", b"runtime error:")


def runs_commands(line: bytes) -> bool:
    """A line the command reader would take as a file command or a DOS block."""
    word = line.lstrip(b" \t\r")[:32].rstrip().decode("latin-1")
    return word == "DOS" or any(word.startswith(c) for c in FILE_COMMANDS)


def mutate(lines, rng):
    """One damage of a few kinds; returns the damaged deck and what was done."""
    lines = list(lines)
    kind = rng.choice(["number", "number", "number", "delete", "repeat", "swap", "truncate", "long",
                       "cr", "tab", "bytes"])
    i = rng.randrange(len(lines))
    if kind == "number":
        spots = [m for m in NUMBER.finditer(lines[i])]
        if not spots:
            return mutate(lines, rng)
        m = rng.choice(spots)
        new = rng.choice(REPLACEMENTS)
        lines[i] = lines[i][:m.start()] + new + lines[i][m.end():]
        what = f"line {i + 1}: {m.group().decode()} -> {new.decode()}"
    elif kind == "delete":
        del lines[i]
        what = f"line {i + 1} deleted"
    elif kind == "repeat":
        lines.insert(i, lines[i])
        what = f"line {i + 1} repeated"
    elif kind == "swap":
        j = min(i + 1, len(lines) - 1)
        lines[i], lines[j] = lines[j], lines[i]
        what = f"lines {i + 1} and {j + 1} swapped"
    elif kind == "long":
        lines[i] = lines[i] + b" " + b"9" * rng.choice([120, 300, 5000])
        what = f"line {i + 1} made long"
    elif kind == "cr":
        lines[i] = lines[i] + b"\r"
        what = f"line {i + 1} ends in CR"
    elif kind == "tab":
        lines[i] = lines[i].replace(b" ", b"\t")
        what = f"line {i + 1} blanks as TABs"
    elif kind == "bytes":
        at = rng.randrange(len(lines[i]) + 1)
        junk = bytes(rng.choice([0x00, 0x1A, 0x0C, 0x7F, 0x80, 0xE0, 0xFF]) for _ in range(rng.randint(1, 3)))
        lines[i] = lines[i][:at] + junk + lines[i][at:]
        what = f"line {i + 1} column {at + 1}: bytes {junk.hex()}"
    deck = b"\n".join(lines) + b"\n"
    if kind == "truncate":
        cut = rng.randrange(len(deck))
        deck = deck[:cut]
        what = f"cut after byte {cut}"
    return deck, f"{kind}, {what}"


def load_examples(folder: Path):
    decks = []
    for path in sorted(folder.glob("*.dat")):
        lines = [l for l in path.read_bytes().split(b"\n") if not runs_commands(l)]
        while lines and not lines[-1]:
            lines.pop()
        decks.append((path.name, lines))
    return decks


def make_mutant(decks, seed, k):
    rng = random.Random(seed * 1000003 + k)
    name, lines = decks[rng.randrange(len(decks))]
    done = []
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        deck, what = mutate(lines, rng)
        lines = deck.split(b"\n")
        done.append(what)
    return name, deck, "; ".join(done)


class Result:
    def __init__(self, k, name, what, deck, problem=None, detail=b""):
        self.k, self.name, self.what, self.deck, self.problem, self.detail = k, name, what, deck, problem, detail


def run_mutant(exe, decks, seed, k, time_limit, memory_kb, workroot):
    name, deck, what = make_mutant(decks, seed, k)
    if any(runs_commands(l) for l in deck.split(b"\n")):
        return None
    folder = Path(tempfile.mkdtemp(prefix=f"m{k}-", dir=workroot))
    try:
        (folder / "job.dat").write_bytes(deck)
        child = subprocess.Popen([exe, ",job.dat,job"], cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        timer = threading.Timer(time_limit, lambda: os.killpg(child.pid, signal.SIGKILL))
        timer.start()
        err = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        timed_out = not timer.is_alive()
        timer.cancel()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    problem = None
    if timed_out:
        problem = f"ran past {time_limit} s"
    elif any(mark in err for mark in SANITIZER_MARKS):
        problem = "sanitizer report"
    elif child.returncode < 0:
        problem = f"killed by signal {-child.returncode}"
    elif usage.ru_maxrss > memory_kb:
        problem = f"{usage.ru_maxrss // 1024} MB resident"
    return Result(k, name, what, deck, problem, err)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe", help="the keltrano program to run")
    parser.add_argument("--examples", default=str(Path(__file__).resolve().parent.parent / "examples"))
    parser.add_argument("--seed", type=int, default=31)
    parser.add_argument("--seconds", type=float, default=60, help="time budget of the whole run")
    parser.add_argument("--only", type=int, help="run mutant K alone and keep its deck")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--time-limit", type=float, default=10)
    parser.add_argument("--memory-mb", type=int, default=2048)
    parser.add_argument("--failed", default="mutants-failed", help="folder for the decks of failed mutants")
    args = parser.parse_args()

    decks = load_examples(Path(args.examples))
    exe = str(Path(args.exe).resolve())
    workroot = tempfile.mkdtemp(prefix="keltrano-mutants-")
    failed = []
    done = 0
    start = time.monotonic()
    try:
        if args.only is not None:
            name, deck, what = make_mutant(decks, args.seed, args.only)
            Path(f"mutant-{args.only}.dat").write_bytes(deck)
            print(f"mutant {args.only}: {name}, {what}: mutant-{args.only}.dat")
            candidates = iter([args.only])
        else:
            candidates = iter(range(sys.maxsize))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            running = set()
            while True:
                while len(running) < args.jobs and time.monotonic() - start < args.seconds:
                    k = next(candidates, None)
                    if k is None:
                        break
                    running.add(pool.submit(run_mutant, exe, decks, args.seed, k, args.time_limit,
                                            args.memory_mb * 1024, workroot))
                if not running:
                    break
                finished, running = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
                for f in finished:
                    r = f.result()
                    if r is None:
                        continue
                    done += 1
                    if r.problem:
                        failed.append(r)
    finally:
        shutil.rmtree(workroot, ignore_errors=True)

    for r in sorted(failed, key=lambda r: r.k):
        Path(args.failed).mkdir(parents=True, exist_ok=True)
        saved = Path(args.failed) / f"mutant-{r.k}.dat"
        saved.write_bytes(r.deck)
        print(f"FAILED mutant {r.k} (seed {args.seed}) of {r.name}: {r.what}: {r.problem}; deck {saved}")
        tail = r.detail.decode("latin-1").strip().splitlines()[-12:]
        for line in tail:
            print(f"    {line}")
    print(f"{done} mutants of {len(decks)} example jobs in {time.monotonic() - start:.0f} s, "
          f"seed {args.seed}: {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
