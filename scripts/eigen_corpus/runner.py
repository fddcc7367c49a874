"""Running the corpus through a program: each job in a folder of its own, a few at a time."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor, as_completed
from pathlib import Path

from . import decks, report, workfiles


def job_deck(entry, data_dir):
    model = (Path(data_dir) / entry["model_deck"]).read_text()
    e = entry["eigen"]
    card = decks.eigen_card(e["nfreq"], e["nq"], e["nbase"], e["nitem"], e["rtol"], iprint=1)
    return decks.with_eigen_card(model, card)


def run_job(program, entry, data_dir, timeout, pencil_dir=None, pencil_lock=None, pencils_done=None):
    folder = Path(tempfile.mkdtemp(prefix="eigen-corpus-"))
    try:
        (folder / "job.dat").write_text(job_deck(entry, data_dir))
        start = time.monotonic()
        try:
            proc = subprocess.run([program, ",job.dat,job", "/T"], cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
            status = proc.returncode
            stdout = proc.stdout.decode("latin-1")
        except subprocess.TimeoutExpired as e:
            status = "timeout"
            stdout = (e.stdout or b"").decode("latin-1")
        wall = time.monotonic() - start
        out = {"id": entry["id"], "model": entry["model"], "family": entry["family"], "exit": status,
               "wall": round(wall, 4)}
        tables = report.screen_tables(stdout)
        out["table"] = tables[-1] if tables else None
        out["nonpositive"] = report.nonpositive(tables)
        report_path = folder / "job.OUT"
        text = report_path.read_text(encoding="latin-1") if report_path.exists() else ""
        lines = [line for line in text.splitlines() if line.strip()]
        out["last_line"] = lines[-1].strip() if lines else ""
        out["eigen_started"] = report.EIGEN_START in text
        out.update(report.parse_eigen_part(report.eigen_part(text)))
        rec = None
        try:
            # A job stopped before EIGEN leaves some other record after the masses.
            if out["eigen_started"]:
                rec = workfiles.eigenvalue_record(folder, entry["eigen"]["nfreq"])
        except (workfiles.RecordError, OSError, IndexError) as e:
            out["record_error"] = str(e)
        if rec:
            out["iterations"], out["measure"], out["mu"] = rec
        else:
            out["iterations"] = out["table"]["iteration"] if out["table"] else None
            out["measure"] = None
            out["mu"] = None
        if pencil_dir is not None:
            _keep_pencil(folder, entry["model"], pencil_dir, pencil_lock, pencils_done, out)
        return out
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _keep_pencil(folder, model, pencil_dir, lock, done, out):
    from . import reference
    with lock:
        if model in done:
            return
        done.add(model)
    try:
        k, m, st = workfiles.pencil(folder)
        reference.save_pencil(Path(pencil_dir) / f"{model}.npz", k, m)
    except (workfiles.RecordError, OSError, IndexError, ValueError) as e:
        out["pencil_error"] = str(e)
        with lock:
            done.discard(model)


def run_corpus(program, manifest_path, out_dir, workers=4, timeout=300, pencil_dir=None, only=None):
    manifest_path = Path(manifest_path)
    data_dir = manifest_path.parent
    entries = [json.loads(line) for line in manifest_path.read_text().splitlines() if line.strip()]
    if only:
        entries = [e for e in entries if any(s in e["id"] for s in only)]
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    done = set()
    lock = threading.Lock()
    if pencil_dir is not None:
        Path(pencil_dir).mkdir(parents=True, exist_ok=True)
        done = {p.stem for p in Path(pencil_dir).glob("*.npz")}
    program = str(Path(program).resolve())
    results = {}
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=workers) as pool:
        futures = {pool.submit(run_job, program, e, data_dir, timeout, pencil_dir, lock, done): e for e in entries}
        for n, f in enumerate(as_completed(futures), 1):
            e = futures[f]
            try:
                results[e["id"]] = f.result()
            except Exception as exc:  # a tool fault on one job must not lose the others
                results[e["id"]] = {"id": e["id"], "model": e["model"], "family": e["family"],
                                    "exit": "tool-error", "error": repr(exc), "wall": 0}
            if n % 250 == 0:
                print(f"{n}/{len(entries)} jobs, {time.monotonic() - started:.0f} s", file=sys.stderr)
    with open(out_dir / "results.jsonl", "w") as f:
        for e in entries:
            f.write(json.dumps(results[e["id"]]) + "\n")
    meta = {"program": program, "manifest": str(manifest_path.resolve()), "jobs": len(entries),
            "workers": workers, "timeout": timeout, "elapsed": round(time.monotonic() - started, 1),
            "host_cpus": os.cpu_count()}
    (out_dir / "run.json").write_text(json.dumps(meta, indent=1) + "\n")
    return meta
