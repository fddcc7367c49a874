"""The design prototype's outcome on each oscillator job's pencil, written as a run's results so that
`summary` and `compare` read it beside the program's.

The prototype is loaded from its own folder (not part of this tree), with its three corrections
switched on.
"""

import json
import os
import sys
import time
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

from . import compare

_RUN = None


def _load(folder):
    global _RUN
    if _RUN is None:
        for switch in ("FIX_COUNT", "FIX_GERR", "FIX_ROUND"):
            os.environ[switch] = "1"
        sys.path.insert(0, str(folder))
        from new_flow import run_new
        _RUN = run_new
    return _RUN


def _modes(warn):
    """Modes the prototype names as wrong or not certified."""
    named = set()
    for w in warn:
        kind, _, modes = w.partition(":")
        if kind in ("wrong", "uncertified") and modes:
            named.update(int(x) for x in modes.split(","))
    return sorted(named)


def _one(args):
    folder, entry, pencil = args
    from . import reference
    run_new = _load(folder)
    k, m = reference.load_pencil(pencil)
    e = entry["eigen"]
    start = time.monotonic()
    try:
        out = run_new(k, m, (e["nfreq"], e["nq"], e["nitem"], e["rtol"]))
    except Exception as exc:  # the prototype's own fault: kept, not fatal
        return {"id": entry["id"], "model": entry["model"], "family": entry["family"], "exit": "prototype-error",
                "error": repr(exc), "wall": 0}
    wall = time.monotonic() - start
    values = [float(v) for v in out["values"]]
    named = _modes(out["warn"])
    return {"id": entry["id"], "model": entry["model"], "family": entry["family"], "exit": int(out["rc"]),
            "wall": round(wall, 4), "iterations": int(out["iterations"]),
            "mu": [1.0 / v for v in values] if out["rc"] == 0 else None,
            # A stop with 45 leaves its values in a table as the program prints it: six figures.
            "table": {"iteration": int(out["iterations"]), "tolerance": None,
                      "values": [f"{v:.5E}".replace("E", "D") for v in values]},
            "counts": [[None, None]] * int(out["counts"]), "warnings": [{"line": w, "after": []} for w in out["warn"]],
            "named": named, "any": bool(out["warn"]), "rounds": int(out["rounds"])}


def run_all(manifest, out_dir, folder, pencil_dir, families, workers):
    entries = [e for e in compare.read_jsonl(manifest) if any(e["family"].startswith(f) for f in families)]
    tasks = []
    for e in entries:
        p = Path(pencil_dir) / f"{e['model']}.npz"
        if p.exists():
            tasks.append((str(folder), e, str(p)))
    out_dir = Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    start = time.monotonic()
    with ProcessPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(_one, tasks, chunksize=16))
    with open(out_dir / "results.jsonl", "w") as f:
        for r in results:
            f.write(json.dumps(r) + "\n")
    meta = {"program": f"prototype {folder}/new_flow.py (FIX_COUNT FIX_GERR FIX_ROUND)", "jobs": len(results),
            "elapsed": round(time.monotonic() - start, 1)}
    (out_dir / "run.json").write_text(json.dumps(meta, indent=1) + "\n")
    print(json.dumps(meta))
