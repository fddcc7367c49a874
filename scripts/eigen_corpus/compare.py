"""Tables of outcomes of one run, or of two runs of one manifest, in markdown."""

import json
from collections import Counter, defaultdict
from pathlib import Path

from . import classify as cl


def read_jsonl(path):
    return [json.loads(line) for line in Path(path).read_text().splitlines() if line.strip()]


def load_references(ref_dir):
    refs = {}
    for p in Path(ref_dir).glob("*.json"):
        refs[p.stem] = json.loads(p.read_text())
    return refs


def spectra_dir(ref_dir):
    return Path(ref_dir).parent / "spectra"


def classified(manifest, run_dir, refs, spectra=None):
    """{id: classification} of a run, also written beside its results."""
    spectra = spectra or {}
    entries = {e["id"]: e for e in read_jsonl(manifest)}
    results = {r["id"]: r for r in read_jsonl(Path(run_dir) / "results.jsonl")}
    out = {}
    for jid, r in results.items():
        e = entries[jid]
        ref = refs.get(e["model"])
        if ref is None:
            out[jid] = {"id": jid, "family": e["family"], "model": e["model"], "class_named": "no_reference",
                        "class_any": "no_reference", "exit": r.get("exit")}
            continue
        out[jid] = cl.classify(e, r, ref, spectra.get(e["model"]))
    with open(Path(run_dir) / "classified.jsonl", "w") as f:
        for jid in results:
            f.write(json.dumps(out[jid]) + "\n")
    return out, results, entries


def _families(cls):
    return sorted({c["family"] for c in cls.values()})


def _class_table(runs, reading):
    """runs: [(label, classified)]; one row per family, a column per class and run."""
    names = cl.CLASSES + ["no_reference"]
    fams = _families(runs[0][1])
    used = [n for n in names if any(c[f"class_{reading}"] == n for _, cls in runs for c in cls.values())]
    head = "| family | jobs | " + " | ".join(used) + " |"
    lines = [head, "|" + "---|" * (len(used) + 2)]
    for fam in fams + ["all"]:
        cells = []
        counts = []
        for _, cls in runs:
            counts.append(Counter(c[f"class_{reading}"] for c in cls.values() if fam == "all" or c["family"] == fam))
        total = sum(counts[0].values())
        for n in used:
            vals = [str(cnt.get(n, 0)) for cnt in counts]
            cells.append(" → ".join(vals) if len(vals) > 1 and len(set(vals)) > 1 else vals[0])
        lines.append(f"| {fam} | {total} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def _fmt(x, pattern=".3g"):
    return "–" if x is None else format(x, pattern)


def _worst(cls, results, which, count=12, reading="named"):
    rows = [c for c in cls.values() if c[f"class_{reading}"] in which and c.get("max_err") is not None]
    rows.sort(key=lambda c: -c.get("abs_err", c["max_err"]))
    lines = ["| job | class (named / any) | exit | largest error (either way) | band | iterations | counts | warnings |",
             "|---|---|---|---|---|---|---|---|"]
    for c in rows[:count]:
        r = results[c["id"]]
        warn = "; ".join(w["line"].replace("ATTENZIONE! - ", "")[:60] for w in r.get("warnings") or []) or "–"
        worst = max(c.get("errors") or [c["max_err"]], key=abs)
        lines.append(f"| {c['id']} | {c['class_named']} / {c['class_any']} | {c['exit']} | {_fmt(worst)} | "
                     f"{_fmt(c['band'])} | {c.get('iterations')} | {c.get('counts')} | {warn} |")
    return "\n".join(lines) if rows else "none"


def _totals(runs_results, cls0):
    fams = _families(cls0)
    lines = ["| family | " + " | ".join(f"iterations {lab} | counts {lab} | wall s {lab}" for lab, _ in runs_results) + " |",
             "|---|" + "---|---|---|" * len(runs_results)]
    for fam in fams + ["all"]:
        cells = []
        for _, res in runs_results:
            rs = [r for r in res.values() if fam == "all" or r["family"] == fam]
            cells += [str(sum(r.get("iterations") or 0 for r in rs)), str(sum(len(r.get("counts") or []) for r in rs)),
                      f"{sum(r.get('wall') or 0 for r in rs):.0f}"]
        lines.append(f"| {fam} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def issue_table(cls, results, entries, refs):
    lines = ["| job | today (issue) | exit | values (θ) | right (λ) | warnings | class (named / any) |",
             "|---|---|---|---|---|---|---|"]
    for jid, c in cls.items():
        if c["family"] != "issue":
            continue
        r = results[jid]
        e = entries[jid]
        if r.get("mu"):
            vals = ", ".join(f"{1 / mu:.6g}" for mu in r["mu"][: e["eigen"]["nfreq"]])
        elif r.get("table"):
            vals = "last table: " + ", ".join(r["table"]["values"][: e["eigen"]["nfreq"]])
        else:
            vals = "–"
        warn = "; ".join(w["line"].replace("ATTENZIONE! - ", "") for w in r.get("warnings") or []) or "–"
        lam = ", ".join(f"{x:.6g}" for x in refs[e["model"]]["lam"][: e["eigen"]["nfreq"]])
        lines.append(f"| {jid} | {e['params'].get('today', '–')} | {r['exit']} | {vals} | {lam} | {warn} | "
                     f"{c['class_named']} / {c['class_any']} |")
    return "\n".join(lines)


def composition(entries, refs):
    fams = defaultdict(lambda: {"jobs": 0, "models": set()})
    for e in entries.values():
        fams[e["family"]]["jobs"] += 1
        fams[e["family"]]["models"].add(e["model"])
    lines = ["| family | models | jobs | equations |", "|---|---|---|---|"]
    for fam in sorted(fams):
        sizes = [refs[m]["equations"] for m in fams[fam]["models"] if m in refs]
        span = f"{min(sizes)}–{max(sizes)}" if sizes else "–"
        lines.append(f"| {fam} | {len(fams[fam]['models'])} | {fams[fam]['jobs']} | {span} |")
    return "\n".join(lines)


CHECKS = [  # (column, value of one job's classification)
    ("widened band", lambda c: int(bool(c.get("widened")))),
    ("silent under 2·RTOL only", lambda c: int(c.get("widened", False) and c.get("class_named_strict") == "silent"
                                               and c["class_named"] != "silent")),
    ("count lines", lambda c: c.get("count_lines", 0)),
    ("wrong counts", lambda c: len(c.get("count_wrong") or [])),
    ("contradicted counts", lambda c: len(c.get("count_contradicted") or [])),
    ("unjudged counts", lambda c: c.get("count_unjudged", 0)),
    ("intervals", lambda c: c.get("intervals", 0)),
    ("intervals missing λ", lambda c: len(c.get("interval_miss") or [])),
    ("jobs with values ≤ 0", lambda c: int(bool(c.get("nonpositive")))),
    ("jobs with values ≤ 0 in a table", lambda c: int(bool(c.get("nonpositive_tables")))),
    ("exits 50/52/60", lambda c: int(c.get("error_exit") is not None)),
    ("exits 45", lambda c: int(c.get("exit") == 45)),
]

FAULTS = [  # (title, test, description of one job's fault)
    ("Wrong count lines (S printed, C printed, exact counts below S's low and high ends)",
     lambda c: c.get("count_wrong"), lambda c, r: "; ".join(f"S {s:.8g} C {n}: exact {lo}–{hi}" for s, n, lo, hi in c["count_wrong"])),
    ("Count lines contradicted by the reported values (S, C, values reported below S)",
     lambda c: c.get("count_contradicted"), lambda c, r: "; ".join(f"S {s:.8g} C {n}: {k} below" for s, n, k in c["count_contradicted"])),
    ("Intervals that miss their eigenvalue (mode, interval as printed, eigenvalue)",
     lambda c: c.get("interval_miss"), lambda c, r: "; ".join(f"mode {m} [{lo}, {hi}] λ {v:.10g}" for m, lo, hi, v in c["interval_miss"])),
    ("Values at or below zero reported, or in the last table of a job that stopped (iteration or 'reported', mode, value)",
     lambda c: c.get("nonpositive"), lambda c, r: "; ".join(f"{i} mode {m}: {v}" for i, m, v in c["nonpositive"][:4])),
    ("Values at or below zero in an iteration's table (iteration, mode, value; the first four)",
     lambda c: c.get("nonpositive_tables"),
     lambda c, r: "; ".join(f"{i} mode {m}: {v}" for i, m, v in c["nonpositive_tables"][:4])),
    ("Exits 50, 52, 60 after EIGEN began",
     lambda c: c.get("error_exit") is not None, lambda c, r: f"exit {c['exit']}: {r.get('last_line', '')}"),
]


def _check_table(runs):
    """runs: [(label, classified)]; one row per family, the checks' totals, before → after."""
    fams = _families(runs[0][1])
    lines = ["| family | jobs | " + " | ".join(name for name, _ in CHECKS) + " |", "|" + "---|" * (len(CHECKS) + 2)]
    for fam in fams + ["all"]:
        cells = []
        rows = [[c for c in cls.values() if fam == "all" or c["family"] == fam] for _, cls in runs]
        for _, f in CHECKS:
            vals = [str(sum(f(c) for c in rs)) for rs in rows]
            cells.append(" → ".join(vals) if len(set(vals)) > 1 else vals[0])
        lines.append(f"| {fam} | {len(rows[0])} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def fault_lists(cls, results, spectra, limit=60):
    out = []
    for title, test, describe in FAULTS:
        rows = [c for c in cls.values() if test(c)]
        out += [f"### {title}: {len(rows)} jobs", ""]
        for c in rows[:limit]:
            ratio = (spectra.get(c["model"]) or {}).get("bar_ratio")
            stiff = f", bars {ratio:.0e} × springs" if ratio and ratio >= 1e3 else ""
            out.append(f"- {c['id']} ({c['class_named']}{stiff}): {describe(c, results[c['id']])}")
        if len(rows) > limit:
            out.append(f"- … and {len(rows) - limit} more")
        out.append("")
    return out


def regressions(before, after, ra):
    """Jobs right before (ok or right_warned) and after neither right nor with every wrong value named."""
    rows = [j for j in before if before[j]["class_named"] in cl.RIGHT and after[j]["class_named"] not in cl.RIGHT_OR_NAMED]
    out = [f"## Right before, not right or named after: {len(rows)} jobs", ""]
    if rows:
        out += ["| job | before | after | exit after | largest error after (either way) | warnings after |",
                "|---|---|---|---|---|---|"]
        for j in rows:
            warn = "; ".join(w["line"].replace("ATTENZIONE! - ", "")[:60] for w in ra[j].get("warnings") or []) or "–"
            out.append(f"| {j} | {before[j]['class_named']} | {after[j]['class_named']} | {after[j]['exit']} | "
                       f"{_fmt(max(after[j].get('errors') or [None], key=lambda e: abs(e) if e is not None else 0))} | {warn} |")
    return out + [""]


CHECKS_NOTE = ("Band: 2·RTOL, or 2·X where the report says \"Tolleranza Inferiore alla Precisione Ottenibile X\" "
               "and that is wider (\"widened band\": such jobs; \"silent under 2·RTOL only\": of those, the jobs silent "
               "only under the strict band). A count line is wrong when no shift that prints as its S has its count; "
               "contradicted when more reported values lie below S than it counts. Intervals are read to their printed "
               "figures. Spectra: exact from the cards for oscillator decks, in double from the program's pencil "
               "otherwise (trusted to 1e-8).")


def summary(manifest, run_dir, ref_dir):
    refs = load_references(ref_dir)
    spectra = load_references(spectra_dir(ref_dir))
    cls, results, entries = classified(manifest, run_dir, refs, spectra)
    out = [f"# Outcomes of {run_dir}", "", "## Corpus", "", composition(entries, refs), "", "## Classes per family (warned = named)", "", _class_table([("", cls)], "named"),
           "", "## Classes per family (warned = any accuracy warning)", "", _class_table([("", cls)], "any"),
           "", "## Checks per family", "", CHECKS_NOTE, "", _check_table([("", cls)]), "", "## Faults of each kind", ""]
    out += fault_lists(cls, results, spectra)
    out += ["## Iterations, count lines and wall time", "", _totals([("", results)], cls),
           "", "## The issue's jobs", "", issue_table(cls, results, entries, refs),
           "", "## Silent values, worst first", "", _worst(cls, results, {"silent"}),
           "", "## Error 45 on a right set", "", _worst(cls, results, {"e45_false"}),
           "", "## Right values warned (any accuracy warning)", "",
           _worst(cls, results, {"right_warned"}, reading="any")]
    unsure = sorted({c["model"] for c in cls.values() if (c.get("ref_err") or 0) > 1e-11})
    out += ["", f"References not trusted to 1e-11: {', '.join(unsure) if unsure else 'none'}"]
    errors = [c for c in cls.values() if c["class_named"] == "error"]
    if errors:
        out += ["", "## Other exits", ""] + [f"- {c['id']}: exit {c['exit']}: {results[c['id']].get('last_line', '')}"
                                             for c in errors[:30]]
    return "\n".join(out) + "\n"


def compare(manifest, before_dir, after_dir, ref_dir, limit=25):
    refs = load_references(ref_dir)
    spectra = load_references(spectra_dir(ref_dir))
    before, rb, entries = classified(manifest, before_dir, refs, spectra)
    after, ra, _ = classified(manifest, after_dir, refs, spectra)
    common = [j for j in before if j in after]
    before = {j: before[j] for j in common}
    after = {j: after[j] for j in common}
    out = [f"# Before ({before_dir}) and after ({after_dir})", "",
           "Counts read before → after where they differ.", "",
           "## Classes per family (warned = named)", "", _class_table([("before", before), ("after", after)], "named"),
           "", "## Classes per family (warned = any accuracy warning)", "",
           _class_table([("before", before), ("after", after)], "any"), "",
           "## Checks per family", "", CHECKS_NOTE, "", _check_table([("before", before), ("after", after)]), ""]
    out += regressions(before, after, ra)
    out += ["## Faults of each kind after", ""] + fault_lists(after, ra, spectra)
    for reading in ("named", "any"):
        trans = defaultdict(Counter)
        for j in common:
            a, b = before[j][f"class_{reading}"], after[j][f"class_{reading}"]
            if a != b:
                trans[before[j]["family"]][(a, b)] += 1
        out += [f"## Transitions ({reading})", ""]
        if not trans:
            out += ["none", ""]
            continue
        out += ["| family | before → after | jobs | examples |", "|---|---|---|---|"]
        for fam in sorted(trans):
            for (a, b), n in trans[fam].most_common():
                ex = [j for j in common if before[j]["family"] == fam and before[j][f"class_{reading}"] == a
                      and after[j][f"class_{reading}"] == b][:3]
                out.append(f"| {fam} | {a} → {b} | {n} | {', '.join(ex)} |")
        out.append("")
    changed = defaultdict(lambda: Counter())
    lists = defaultdict(list)
    for j in common:
        x, y = rb[j], ra[j]
        fam = before[j]["family"]
        for what, differs in (("exit", x.get("exit") != y.get("exit")),
                              ("values", x.get("mu") != y.get("mu")),
                              ("iterations", x.get("iterations") != y.get("iterations")),
                              ("count lines", (x.get("counts") or []) != (y.get("counts") or []))):
            if differs:
                changed[fam][what] += 1
                lists[what].append(j)
    out += ["## Jobs whose exit, values (to the last bit), iterations or count lines changed", "",
            "| family | jobs | exit | values | iterations | count lines |", "|---|---|---|---|---|---|"]
    for fam in _families(before):
        n = sum(1 for j in common if before[j]["family"] == fam)
        c = changed[fam]
        out.append(f"| {fam} | {n} | {c['exit']} | {c['values']} | {c['iterations']} | {c['count lines']} |")
    for what in ("exit", "values", "iterations"):
        if lists[what]:
            out += ["", f"{what} changed (first {limit}): " + ", ".join(lists[what][:limit])]
    out += ["", "## Iterations, count lines and wall time", "",
            _totals([("before", {j: rb[j] for j in common}), ("after", {j: ra[j] for j in common})], before),
            "", "## The issue's jobs after", "", issue_table(after, ra, entries, refs),
            "", "## Silent values after, worst first", "", _worst(after, ra, {"silent"}),
            "", "## Silent values before, worst first", "", _worst(before, rb, {"silent"}),
            "", "## Error 45 on a right set after", "", _worst(after, ra, {"e45_false"}),
            "", "## Right values warned after (named)", "", _worst(after, ra, {"right_warned"}),
            "", "## Right values warned after (any accuracy warning)", "",
            _worst(after, ra, {"right_warned"}, reading="any")]
    return "\n".join(out) + "\n"
