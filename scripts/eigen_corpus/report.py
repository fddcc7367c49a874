"""What a job printed: the eigenvalue tables of the screen listing and the EIGEN part of the report
(count lines, warnings). The texts the classification depends on are all in this file.
"""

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
# Any of these in the EIGEN part says that some value may be wrong.
ACCURACY_MARKERS = ("Iterazioni Esaurite", "Mancano", UNCERTIFIED_HEADER)


def fortran_float(text):
    return float(text.replace("D", "E").replace("d", "e"))


def last_screen_table(stdout):
    """{iteration, tolerance, values (text as printed)} of the last eigenvalue table, or None."""
    lines = stdout.splitlines()
    start = None
    for i, line in enumerate(lines):
        if SCREEN_TABLE.search(line):
            start = i
    if start is None:
        return None
    m = SCREEN_TABLE.search(lines[start])
    values = []
    for line in lines[start + 1:]:
        row = TABLE_ROW.match(line)
        if row:
            if int(row.group(1)) != len(values) + 1:
                break
            values.append(row.group(2))
        elif values:
            break
    return {"iteration": int(m.group(1)), "tolerance": fortran_float(m.group(2)), "values": values}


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
    certified, and whether any accuracy marker was printed."""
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
    return {"counts": counts, "warnings": warnings, "named": sorted(set(named)), "any": any_marker}
