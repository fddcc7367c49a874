"""Each job's outcome against the reference eigenvalues of its model.

b = 2 RTOL (RTOL <= 0 reads as 0.01); err_r = theta_r / lambda_r - 1 for r <= NFREQ.
  ok            exit 0, every value within b, none warned
  right_warned  exit 0, every value within b, some warned
  silent        exit 0, a value beyond b (1 + 1e-9) not warned
  wrong_warned  exit 0, values beyond b, each of them warned
  e45_proven    exit 45, the last table has a value beyond b by more than its six-figure rounding
  e45_false     exit 45, every value of the last table within b by more than its rounding
  e45_unclear   exit 45 otherwise (or no table)
  error         any other exit
"Warned" is read two ways: named (the value's mode in the warning for values not certified) and
any (the EIGEN part printed an accuracy marker).
"""

from . import report

CLASSES = ["ok", "right_warned", "silent", "wrong_warned", "e45_proven", "e45_false", "e45_unclear", "error"]
SLACK = 1e-9


def band(rtol):
    return 2 * (rtol if rtol > 0 else 0.01)


def classify(entry, result, ref):
    nfreq = entry["eigen"]["nfreq"]
    b = band(entry["eigen"]["rtol"])
    lam = ref["lam"]
    out = {"id": entry["id"], "family": entry["family"], "model": entry["model"], "band": b,
           "exit": result.get("exit"), "iterations": result.get("iterations"),
           "counts": len(result.get("counts") or []), "wall": result.get("wall"),
           "ref_err": max(ref["err"][:nfreq]) if ref.get("err") else None}
    if result.get("exit") == 0 and result.get("mu"):
        theta = [1.0 / mu if mu > 0 else float("inf") for mu in result["mu"][:nfreq]]
        errs = [t / l - 1 for t, l in zip(theta, lam)]
        out["errors"] = errs
        out["max_err"] = max(errs)
        out["min_err"] = min(errs)
        beyond = [r for r, e in enumerate(errs, 1) if e > b * (1 + SLACK)]
        out["beyond"] = beyond
        named = set(result.get("named") or [])
        for reading in ("named", "any"):
            warned = (lambda r: r in named) if reading == "named" else (lambda r: bool(result.get("any")))
            warned_any = bool(named) if reading == "named" else bool(result.get("any"))
            if not beyond:
                cls = "right_warned" if warned_any else "ok"
            elif all(warned(r) for r in beyond):
                cls = "wrong_warned"
            else:
                cls = "silent"
            out[f"class_{reading}"] = cls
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
        out["class_named"] = out["class_any"] = cls
        return out
    out["class_named"] = out["class_any"] = "error"
    return out
