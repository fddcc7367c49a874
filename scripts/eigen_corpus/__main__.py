#!/usr/bin/python3
"""Command line of the eigen corpus: see the package docstring."""

import argparse
import json
import sys
import time
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

from . import compare, corpus, runner

DATA = Path("/work/corpus-data")
REPO = Path(__file__).resolve().parents[2]


def _reference_one(args):
    pencil_path, out_path, count, refine = args
    from . import reference
    k, m = reference.load_pencil(pencil_path)
    start = time.monotonic()
    ref = reference.eigenvalues(k, m, count, refine=refine)
    ref.update({"equations": int(k.shape[0]), "with_mass": int((m > 0).sum()), "seconds": round(time.monotonic() - start, 2)})
    Path(out_path).write_text(json.dumps(ref) + "\n")
    return Path(out_path).stem, max(ref["err"]) if ref["err"] else 0.0


def _spectrum_one(args):
    """The model's whole spectrum: exact from the cards of an oscillator deck, else in double from the pencil."""
    model, deck_path, pencil_path, out_path, ref_path = args
    from . import exact, reference
    start = time.monotonic()
    try:
        spectrum = exact.reference(Path(deck_path).read_text())
    except exact.NotOscillator:
        if not pencil_path or not Path(pencil_path).exists():
            return model, "no pencil"
        k, m = reference.load_pencil(pencil_path)
        lam = reference.spectrum(k, m)
        spectrum = {"lam": lam, "tol": reference.SPECTRUM_TOL, "source": "pencil", "verified": False,
                "equations": int(k.shape[0]), "with_mass": int((m > 0).sum())}
    spectrum["seconds"] = round(time.monotonic() - start, 2)
    Path(out_path).write_text(json.dumps(spectrum) + "\n")
    if ref_path:  # a model judged by the values of its cards
        Path(ref_path).write_text(json.dumps(spectrum) + "\n")
    return model, spectrum.get("unverified") or []


def spectra(manifest, pencil_dir, ref_dir, spectra_dir, workers, force=False):
    entries = compare.read_jsonl(manifest)
    models = {}
    for e in entries:
        models.setdefault(e["model"], e)
    Path(spectra_dir).mkdir(parents=True, exist_ok=True)
    data = Path(manifest).parent
    jobs = []
    for model, e in sorted(models.items()):
        out = Path(spectra_dir) / f"{model}.json"
        if out.exists() and not force:
            continue
        cards = e["params"].get("reference") == "cards" if isinstance(e["params"], dict) else False
        jobs.append((model, str(data / e["model_deck"]), str(Path(pencil_dir) / f"{model}.npz"), str(out),
                     str(Path(ref_dir) / f"{model}.json") if cards else None))
    problems = []
    with ProcessPoolExecutor(max_workers=workers) as pool:
        for model, issue in pool.map(_spectrum_one, jobs, chunksize=4):
            if issue:
                problems.append(f"{model}: {issue}")
    for p in problems:
        print(f"spectrum not proven: {p}")
    print(f"{len(jobs)} spectra computed in {spectra_dir}")


def references(manifest, pencil_dir, ref_dir, workers, refine_from, force=False):
    entries = [e for e in compare.read_jsonl(manifest) if e["params"].get("reference") != "cards"]
    need = {}
    for e in entries:
        need[e["model"]] = max(need.get(e["model"], 0), e["eigen"]["nfreq"])
    Path(ref_dir).mkdir(parents=True, exist_ok=True)
    jobs = []
    missing = []
    for model, nfreq in sorted(need.items()):
        p = Path(pencil_dir) / f"{model}.npz"
        out = Path(ref_dir) / f"{model}.json"
        if not p.exists():
            missing.append(model)
            continue
        if out.exists() and not force:
            continue
        import numpy as np
        n = int(np.load(p)["n"])
        jobs.append((str(p), str(out), nfreq, n >= refine_from))
    worst = []
    with ProcessPoolExecutor(max_workers=workers) as pool:
        for model, err in pool.map(_reference_one, jobs, chunksize=8):
            if err > 1e-11:
                worst.append((model, err))
    if missing:
        print(f"no pencil for {len(missing)} models: {', '.join(missing[:10])}", file=sys.stderr)
    for model, err in sorted(worst, key=lambda x: -x[1]):
        print(f"not trusted to 1e-11: {model} (estimate {err:.2g})")
    print(f"{len(jobs)} references computed in {ref_dir}")


def main(argv=None):
    p = argparse.ArgumentParser(prog="python3 -m scripts.eigen_corpus", description=__doc__)
    sub = p.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate", help="write decks and the manifest")
    g.add_argument("--data", type=Path, default=DATA)
    g.add_argument("--seed", type=int, default=48)
    g.add_argument("--models-per-kind", type=int, default=400)
    g.add_argument("--cards-per-model", type=int, default=3)
    r = sub.add_parser("run", help="run every job of a manifest through a program")
    r.add_argument("program")
    r.add_argument("manifest", type=Path)
    r.add_argument("out_dir", type=Path)
    r.add_argument("--workers", type=int, default=4)
    r.add_argument("--timeout", type=float, default=300)
    r.add_argument("--pencils", type=Path, help="keep each model's K and M here (from its first job run)")
    r.add_argument("--only", nargs="*", help="only jobs whose id holds one of these")
    f = sub.add_parser("reference", help="eigenvalues of every model's pencil")
    f.add_argument("manifest", type=Path)
    f.add_argument("--pencils", type=Path, default=DATA / "pencils")
    f.add_argument("--out", type=Path, default=DATA / "references")
    f.add_argument("--workers", type=int, default=4)
    f.add_argument("--refine-from", type=int, default=100, help="refine models of at least this many equations")
    f.add_argument("--spectra", type=Path, default=DATA / "spectra")
    f.add_argument("--force", action="store_true")
    s = sub.add_parser("summary", help="outcome tables of one run")
    s.add_argument("manifest", type=Path)
    s.add_argument("run_dir", type=Path)
    s.add_argument("--references", type=Path, default=DATA / "references")
    c = sub.add_parser("compare", help="outcome tables of two runs of one manifest")
    c.add_argument("manifest", type=Path)
    c.add_argument("before", type=Path)
    c.add_argument("after", type=Path)
    c.add_argument("--references", type=Path, default=DATA / "references")
    x = sub.add_parser("prototype", help="run the design prototype on each oscillator job's pencil")
    x.add_argument("manifest", type=Path)
    x.add_argument("out_dir", type=Path)
    x.add_argument("--prototype", type=Path, default=Path("/work/shared/eigen-certificate/real-models"))
    x.add_argument("--pencils", type=Path, default=DATA / "pencils")
    x.add_argument("--families", nargs="*", default=["issue", "rows-"])
    x.add_argument("--workers", type=int, default=4)
    a = p.parse_args(argv)

    if a.command == "generate":
        b = corpus.generate(a.data, REPO, a.seed, a.models_per_kind, a.cards_per_model)
        print(f"{len(b.entries)} jobs of {len(b.models)} models in {a.data / 'manifest.jsonl'}")
    elif a.command == "run":
        meta = runner.run_corpus(a.program, a.manifest, a.out_dir, a.workers, a.timeout, a.pencils, a.only)
        print(json.dumps(meta))
    elif a.command == "reference":
        Path(a.out).mkdir(parents=True, exist_ok=True)
        spectra(a.manifest, a.pencils, a.out, a.spectra, a.workers, a.force)
        references(a.manifest, a.pencils, a.out, a.workers, a.refine_from, a.force)
    elif a.command == "summary":
        sys.stdout.write(compare.summary(a.manifest, a.run_dir, a.references))
    elif a.command == "compare":
        sys.stdout.write(compare.compare(a.manifest, a.before, a.after, a.references))
    elif a.command == "prototype":
        from . import prototype
        prototype.run_all(a.manifest, a.out_dir, a.prototype, a.pencils, a.families, a.workers)


if __name__ == "__main__":
    main()
