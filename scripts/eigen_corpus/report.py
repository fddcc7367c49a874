"""What a job printed: the eigenvalue tables of the screen listing and the EIGEN part of the report
(count lines, warnings). The texts the classification depends on are all in this file.
"""

import math
import re

SCREEN_TABLE = re.compile(r"TABELLA DEGLI AUTOVALORI - ITERAZIONE N[Oo]\.\s*(\d+)\s*-\s*TOLLERANZA\s*=\s*(\S+)")
TABLE_ROW = re.compile(r"^\s*(\d+)\s+([-+]?\d\.\d+D[-+]\d+)\s+\S+\s+\S+\s+\S+\s*$")
COUNT_LINE = re.compile(r"Controllo Sturm - Numero Autovalori Minori di\s*(\S+)\s*=\s*(\d+)")

EIGEN_START = "SOLUZIONE PROBLEMA AD AUTOVALORI"
# The EIGEN part ends where STRES prints the final table, the spectrum starts, or the job stops.
EIGEN_END = ("TABELLA DEGLI AUTOVALORI - ITERAZIONE No.", "ANALISI SPETTRO DI RISPOSTA",
             "Messaggio di Errore del Solutore")
PAGE_LINES = (re.compile(r"^Keltrano Rel\."), re.compile(r"^Tit\.:"), re.compile(r"^\f"))

WARNING = "ATTENZIONE!"
# The warning for values not certified: a header, then one line per value named, beginning with
# blanks, "Modo" and its mode number.
UNCERTIFIED_HEADER = "ATTENZIONE! - Autovalori non Certificati"
UNCERTIFIED_VALUE = re.compile(r"^\s+Modo\s+(\d+)")
INTERVAL = re.compile(r"^\s+Modo\s+(\d+)\s+Calcolato\s+(\S+)\s+Esatto tra\s+(\S+)\s+e\s+(\S+)")
# The band widened to what the counts and bounds prove: half of it printed.
WIDENED = re.compile(r"Tolleranza Inferiore alla\s+Precisione Ottenibile\s+(\S+)")
# Any of these in the EIGEN part says that some value may be wrong.
ACCURACY_MARKERS = ("Iterazioni Esaurite", "Mancano", UNCERTIFIED_HEADER)


def fortran_float(text):
    return float(text.replace("D", "E").replace("d", "e"))


def screen_tables(stdout):
    """Every eigenvalue table of the screen listing: [{iteration, tolerance, values (text as printed)}]."""
    lines = stdout.splitlines()
    tables = []
    for i, line in enumerate(lines):
        m = SCREEN_TABLE.search(line)
        if not m:
            continue
        values = []
        for row_line in lines[i + 1:]:
            row = TABLE_ROW.match(row_line)
            if row:
                if int(row.group(1)) != len(values) + 1:
                    break
                values.append(row.group(2))
            elif values or SCREEN_TABLE.search(row_line):
                break
        tables.append({"iteration": int(m.group(1)), "tolerance": fortran_float(m.group(2)), "values": values})
    return tables


def last_screen_table(stdout):
    """{iteration, tolerance, values (text as printed)} of the last eigenvalue table, or None."""
    tables = screen_tables(stdout)
    return tables[-1] if tables else None


def nonpositive(tables):
    """[iteration, mode, text] of every value at or below zero in the tables."""
    return [[t["iteration"], r, v] for t in tables for r, v in enumerate(t["values"], 1) if fortran_float(v) <= 0]


def six_figure_bounds(text):
    """(low, high) of the value a six-figure D field stands for."""
    mantissa, exponent = text.upper().split("D")
    value = float(mantissa) * 10.0 ** int(exponent)
    digits = len(mantissa.split(".")[1])
    half = 0.5 * 10.0 ** (int(exponent) - digits)
    return value - half, value + half


def eigen_part(report):
    lines = report.splitlines()
    out = []
    inside = False
    for line in lines:
        if not inside:
            inside = EIGEN_START in line
            continue
        if any(line.startswith(e) for e in EIGEN_END):
            break
        if any(p.match(line) for p in PAGE_LINES):
            continue
        out.append(line.rstrip())
    return out


def parse_eigen_part(lines):
    """Count lines (shift, count), warnings (each with the lines after it), the modes named as not
    certified with their intervals [mode, value, low, high] as printed, the widened band's half
    width where printed, and whether any accuracy marker was printed."""
    counts = []
    warnings = []
    named = []
    current = None
    for line in lines:
        c = COUNT_LINE.search(line)
        if c:
            counts.append([fortran_float(c.group(1)), int(c.group(2))])
            current = None
            continue
        if line.startswith(WARNING):
            current = {"line": line, "after": []}
            warnings.append(current)
            continue
        if current is not None:
            if not line.strip():
                current = None
                continue
            current["after"].append(line)
    for w in warnings:
        if w["line"].startswith(UNCERTIFIED_HEADER):
            for line in w["after"]:
                m = UNCERTIFIED_VALUE.match(line)
                if m:
                    named.append(int(m.group(1)))
    text = [w["line"] for w in warnings]
    any_marker = any(marker in line for line in text for marker in ACCURACY_MARKERS)
    return {"counts": counts, "warnings": warnings, "named": sorted(set(named)), "any": any_marker,
            "intervals": intervals(warnings), "widened": widened(warnings)}


def intervals(warnings):
    """[mode, value, low, high] (texts as printed) of the values named as not certified."""
    out = []
    for w in warnings:
        if w["line"].startswith(UNCERTIFIED_HEADER):
            for line in w["after"]:
                m = INTERVAL.match(line)
                if m:
                    out.append([int(m.group(1)), m.group(2), m.group(3), m.group(4)])
    return out


def widened(warnings):
    """Half the band the report says it proved where it is wider than RTOL asked, or None."""
    found = [fortran_float(m.group(1)) for w in warnings for m in [WIDENED.search(w["line"])] if m]
    return max(found) if found else None


def printed_bounds(value, figures=8):
    """(low, high) of what a value printed with `figures` significant figures stands for (a count
    line's shift is read back as a float: its text always has eight)."""
    if value == 0:
        return 0.0, 0.0
    half = 0.5 * 10.0 ** (math.floor(math.log10(abs(value))) - figures + 1)
    return value - half, value + half
