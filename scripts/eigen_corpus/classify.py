"""Each job's outcome against the reference eigenvalues of its model.

b = 2 RTOL (RTOL <= 0 reads as 0.01), or 2 X where the report says "Tolleranza Inferiore alla
Precisione Ottenibile X" and 2 X is wider: the program states that band, and values are judged
by it (such jobs are marked `widened`, with `class_strict` the class under 2 RTOL).
err_r = theta_r / lambda_r - 1 for r <= NFREQ; a value is within b when |err_r| <= b (1 + 1e-9): in
exact arithmetic it never lies below its eigenvalue, but round-off on stiff models can put it there.
  ok            exit 0, every value within b, none warned
  right_warned  exit 0, every value within b, some warned
  silent        exit 0, a value beyond b not warned
  wrong_warned  exit 0, values beyond b, each of them warned
  e45_proven    exit 45, the last table has a value beyond b by more than its six-figure rounding
  e45_false     exit 45, every value of the last table within b by more than its rounding
  e45_unclear   exit 45 otherwise (or no table)
  error         any other exit
"Warned" is read two ways: named (the value's mode in the warning for values not certified) and
any (the EIGEN part printed an accuracy marker).

Checks beside the class, against the model's whole spectrum (exact for oscillator decks, see
exact.py; in double from the program's pencil otherwise, trusted to SPECTRUM_TOL):
  count_wrong         count lines "Minori di S = C" whose C no shift that prints as S has
  count_contradicted  count lines with more reported values below S than C (exit 0)
  interval_miss       named values whose interval "Esatto tra L e U" (as printed) leaves out the
                      eigenvalue of their rank
  nonpositive         values at or below zero reported (or in the last table of a job that stopped);
                      nonpositive_tables: in any eigenvalue table of the listing
  error_exit          exit 50, 52 or 60 after EIGEN began (every model here factorises with
                      positive pivots)
"""

import math

from . import exact, report

CLASSES = ["ok", "right_warned", "silent", "wrong_warned", "e45_proven", "e45_false", "e45_unclear", "error"]
RIGHT = ("ok", "right_warned")
RIGHT_OR_NAMED = ("ok", "right_warned", "wrong_warned")  # read with the named warnings
ERROR_EXITS = (50, 52, 60)
SLACK = 1e-9


def band(rtol):
    return 2 * (rtol if rtol > 0 else 0.01)


def classify(entry, result, ref, spectrum=None):
    nfreq = entry["eigen"]["nfreq"]
    strict = band(entry["eigen"]["rtol"])
    half = report.widened(result.get("warnings") or [])
    b = max(strict, 2 * half) if half else strict
    lam = ref["lam"]
    out = {"id": entry["id"], "family": entry["family"], "model": entry["model"], "band": b,
           "exit": result.get("exit"), "iterations": result.get("iterations"),
           "counts": len(result.get("counts") or []), "wall": result.get("wall"),
           "ref_err": max(ref["err"][:nfreq]) if ref.get("err") else None, "widened": b > strict}
    out.update(checks(entry, result, spectrum or ref))
    if result.get("exit") == 0 and result.get("mu"):
        theta = [1.0 / mu if mu > 0 else float("inf") for mu in result["mu"][:nfreq]]
        errs = [t / l - 1 for t, l in zip(theta, lam)]
        out["errors"] = errs
        out["max_err"] = max(errs)
        out["min_err"] = min(errs)
        out["abs_err"] = max(abs(e) for e in errs)
        named = set(result.get("named") or [])
        for width, suffix in ((b, ""), (strict, "_strict")):
            beyond = [r for r, e in enumerate(errs, 1) if abs(e) > width * (1 + SLACK)]
            if not suffix:
                out["beyond"] = beyond
            for reading in ("named", "any"):
                warned = (lambda r: r in named) if reading == "named" else (lambda r: bool(result.get("any")))
                warned_any = bool(named) if reading == "named" else bool(result.get("any"))
                if not beyond:
                    cls = "right_warned" if warned_any else "ok"
                elif all(warned(r) for r in beyond):
                    cls = "wrong_warned"
                else:
                    cls = "silent"
                out[f"class_{reading}{suffix}"] = cls
        return out
    if result.get("exit") == 45:
        table = result.get("table")
        cls = "e45_unclear"
        if table and len(table["values"]) >= nfreq:
            lows, highs = zip(*(report.six_figure_bounds(v) for v in table["values"][:nfreq]))
            out["errors"] = [report.fortran_float(v) / l - 1 for v, l in zip(table["values"][:nfreq], lam)]
            out["max_err"] = max(out["errors"])
            if any(lo / l - 1 > b for lo, l in zip(lows, lam)):
                cls = "e45_proven"
            elif all(hi / l - 1 <= b for hi, l in zip(highs, lam)):
                cls = "e45_false"
        out["class_named"] = out["class_any"] = out["class_named_strict"] = cls
        return out
    out["class_named"] = out["class_any"] = out["class_named_strict"] = "error"
    return out


def _count(spectrum, s):
    """Eigenvalues below s by the spectrum, or None where it cannot tell."""
    if spectrum.get("exact"):
        return exact.count_from_list(spectrum["exact"], s)
    return sum(1 for v in spectrum["lam"] if v < s)


def reported(entry, result):
    """(low, high) of each value reported: the full-precision record, or the last table's figures."""
    nfreq = entry["eigen"]["nfreq"]
    if result.get("exit") == 0 and result.get("mu"):
        return [(t, t) for t in (1.0 / mu if mu else math.inf for mu in result["mu"][:nfreq])]
    table = result.get("table")
    return [report.six_figure_bounds(v) for v in table["values"][:nfreq]] if table else []


def checks(entry, result, spectrum):
    """The count lines, intervals, values at or below zero and error exits of one job (see above)."""
    tol = 0.0 if spectrum.get("exact") else spectrum.get("tol", 1e-8)
    complete = bool(spectrum.get("exact")) or spectrum.get("source") == "pencil"
    out = {"count_lines": len(result.get("counts") or []), "count_wrong": [], "count_contradicted": [],
           "count_unjudged": 0, "intervals": 0, "interval_miss": [], "interval_unjudged": 0}
    values = reported(entry, result) if result.get("exit") == 0 else []
    for shift, c in result.get("counts") or []:
        lo, hi = report.printed_bounds(shift)
        below = sum(1 for _, high in values if high < lo)
        if below > c:
            out["count_contradicted"].append([shift, c, below])
        if not complete:
            out["count_unjudged"] += 1
            continue
        c_lo, c_hi = _count(spectrum, lo * (1 - tol)), _count(spectrum, hi * (1 + tol))
        if c_lo is None or c_hi is None:
            out["count_unjudged"] += 1
        elif not c_lo <= c <= c_hi:
            out["count_wrong"].append([shift, c, c_lo, c_hi])
    lam = spectrum["lam"]
    for mode, _, low, high in report.intervals(result.get("warnings") or []):
        out["intervals"] += 1
        if mode > len(lam):
            out["interval_unjudged"] += 1
            continue
        lo = report.printed_bounds(report.fortran_float(low))[0]
        hi = report.printed_bounds(report.fortran_float(high))[1]
        v = lam[mode - 1]
        if v * (1 + tol) < lo or v * (1 - tol) > hi:
            out["interval_miss"].append([mode, low, high, v])
    # Reported: the values of a normal end, or the last table of a job that stopped; tables: any
    # table of the listing (a run without that scan: its last table).
    t = result.get("table")
    last = [[t["iteration"], r, v] for r, v in enumerate(t["values"], 1) if report.fortran_float(v) <= 0] if t else []
    if result.get("exit") == 0 and result.get("mu"):
        out["nonpositive"] = [["reported", r, 1.0 / mu] for r, mu in
                              enumerate(result["mu"][:entry["eigen"]["nfreq"]], 1) if mu < 0]
    else:
        out["nonpositive"] = last
    out["nonpositive_tables"] = [list(x) for x in result["nonpositive"]] if "nonpositive" in result else last
    out["error_exit"] = result.get("exit") if result.get("exit") in ERROR_EXITS and result.get("eigen_started", True) else None
    return out
