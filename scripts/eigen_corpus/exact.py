"""Eigenvalues of an oscillator deck from the numbers on its cards, not from the program's assembly.

An oscillator deck has nodes free along X only, BOUND springs along X, TRUSS bars along X and
masses of load case 0. K and M are built from the cards' decimal texts as exact rationals, so a
bar 10^16 times the springs beside it loses nothing of them. Massless freedoms are condensed and
the eigenvalues found in 50-digit arithmetic; each is then checked by exact counts (the inertia of
K - s M in rationals) just below and above it, so a stored value is proven within VERIFY of the
eigenvalue of its rank.
"""

from fractions import Fraction

import mpmath

DPS = 50
VERIFY = Fraction(1, 10 ** 25)  # relative half width of the bracket each value is proven in
RIGID = Fraction(10 ** 10)  # a BOUND stiffness of 0


class NotOscillator(Exception):
    pass


def _fields(line):
    text = line.split("/")[0].replace(",", " ").replace("D", "E").replace("d", "e")
    return text.split()


def _rational(text):
    return Fraction(text)


def parse(deck):
    """(K, m) over the free X freedoms in node order: K {(i, j): Fraction} upper and lower, m [Fraction].

    Raises NotOscillator for anything beyond the cards an oscillator row uses."""
    lines = [l for l in deck.replace("\r", "").split("\n") if not l.lstrip().startswith("!")]
    at = 0

    def take():
        nonlocal at
        while at < len(lines) and not lines[at].strip():
            at += 1
        if at >= len(lines):
            raise NotOscillator("deck ends early")
        at += 1
        return lines[at - 1]

    if take().strip() != "INPUT":
        raise NotOscillator("no INPUT")
    take()  # title
    control = _fields(take())
    nodes = int(float(control[0]))
    if any(float(v) != 0 for v in control[2:4]):
        raise NotOscillator("generation or renumbering on the control card")
    x = {}
    free = []
    for _ in range(nodes):
        f = _fields(take())
        n, codes = int(f[0]), [int(float(v)) for v in f[1:7]]
        if codes[1:] != [1] * 5 or codes[0] not in (0, 1):
            raise NotOscillator(f"node {n} is not free along X alone")
        if len(f) > 12 and float(f[12]) != 0:
            raise NotOscillator("node generation")
        x[n] = tuple(_rational(v) for v in f[7:10])
        if codes[0] == 0:
            free.append(n)
    eq = {n: e for e, n in enumerate(free)}
    k = {}

    def add(i, j, v):
        k[(i, j)] = k.get((i, j), 0) + v

    while True:
        word = take().strip()
        if word == "BOUND":
            group = _fields(take())
            take()  # multipliers: imposed values play no part in a mode
            for _ in range(int(float(group[1]))):
                f = _fields(take()) + ["0"] * 11
                n, ni = int(float(f[0])), int(float(f[1]))
                if ni not in (-1, -4) or float(f[7]) != 0 or (float(f[5]) == 0 and float(f[6]) == 0):
                    raise NotOscillator("a spring not along X")
                s = _rational(f[10]) or RIGID
                if n in eq and float(f[5]) != 0:
                    add(eq[n], eq[n], s)
        elif word == "TRUSS":
            group = _fields(take())
            ne, nmat = int(float(group[1])), max(1, int(float(group[2])))
            props = {}
            for _ in range(nmat):
                f = _fields(take()) + ["0"] * 7
                if float(f[5]) != 0:
                    raise NotOscillator("a bar with mass")
                props[int(float(f[0]))] = _rational(f[1]) * _rational(f[3])
            for _ in range(4):
                take()
            for member in range(1, ne + 1):
                f = _fields(take()) + ["0"] * 6
                if int(float(f[0])) != member or int(float(f[1])) <= 0 or float(f[5]) not in (0, 1):
                    raise NotOscillator("generated or inactive bars")
                i, j, p = int(float(f[1])), int(float(f[2])), max(1, int(float(f[3])))
                d = [b - a for a, b in zip(x[i], x[j])]
                if d[1] or d[2] or not d[0]:
                    raise NotOscillator("a bar not along X")
                s = props[p] / abs(d[0])
                a, b = eq.get(i), eq.get(j)
                for u in (a, b):
                    if u is not None:
                        add(u, u, s)
                if a is not None and b is not None:
                    add(a, b, -s)
                    add(b, a, -s)
        elif word == "SOLVE":
            m = [Fraction(0)] * len(free)
            while True:
                f = _fields(take())
                if all(float(v) == 0 for v in f):
                    break
                if int(float(f[1])) == 0 and int(float(f[0])) in eq:
                    m[eq[int(float(f[0]))]] += _rational(f[2])
            return k, m
        else:
            raise NotOscillator(f"card {word!r}")


def count_below(k, m, s):
    """Number of eigenvalues of K x = lambda M x below s (K positive definite): the negative pivots of
    K - s M, eliminated in rationals. A zero pivot means s is an eigenvalue of a leading block; the
    count is then taken just below s, where the inertia is the same for every shift close enough."""
    s = Fraction(s)
    n = len(m)
    for eps in (Fraction(0), Fraction(1, 10 ** 60), Fraction(1, 10 ** 90)):
        rows = [dict() for _ in range(n)]
        for (i, j), v in k.items():
            rows[i][j] = v
        for i in range(n):
            rows[i][i] = rows[i].get(i, 0) - (s - eps * s) * m[i] if eps else rows[i].get(i, 0) - s * m[i]
        negative = 0
        ok = True
        for p in _order(rows):
            d = rows[p].pop(p)
            if d == 0:
                ok = False
                break
            negative += d < 0
            nb = rows[p]
            for i, a in nb.items():
                row = rows[i]
                del row[p]
                f = a / d
                for j, b in nb.items():
                    row[j] = row.get(j, 0) - f * b
            rows[p] = {}
        if ok:
            return negative
    raise ArithmeticError("no pivot order without a zero pivot")


def _order(rows):
    """Least neighbours first, chosen as elimination goes (minimum degree), for little fill."""
    left = set(range(len(rows)))
    while left:
        p = min(left, key=lambda i: (len(rows[i]), i))
        left.discard(p)
        yield p


def eigenvalues(k, m, dps=DPS):
    """All finite eigenvalues, ascending, as mpf: massless freedoms condensed in rationals first."""
    n = len(m)
    kd = [[Fraction(0)] * n for _ in range(n)]
    for (i, j), v in k.items():
        kd[i][j] = v
    heavy = [i for i in range(n) if m[i] > 0]
    light = [i for i in range(n) if m[i] == 0]
    # Condense: eliminate the massless freedoms one at a time (Gauss on the rationals).
    rows = {i: {j: kd[i][j] for j in range(n) if kd[i][j]} for i in range(n)}
    for p in light:
        d = rows[p].pop(p)
        nb = rows.pop(p)
        for i, a in nb.items():
            del rows[i][p]
            for j, b in nb.items():
                rows[i][j] = rows[i].get(j, 0) - a * b / d
    with mpmath.workdps(dps):
        q = len(heavy)
        a = mpmath.matrix(q, q)
        scale = [1 / mpmath.sqrt(mpmath.mpf(m[i].numerator) / m[i].denominator) for i in heavy]
        for r, i in enumerate(heavy):
            for c, j in enumerate(heavy):
                v = rows[i].get(j, 0)
                if v:
                    a[r, c] = mpmath.mpf(v.numerator) / v.denominator * scale[r] * scale[c]
        e = mpmath.eigsy(a, eigvals_only=True) if q else []
        return sorted(e[i] for i in range(q))


def verified(k, m, lam):
    """Check each value by exact counts at lam (1 -+ VERIFY): (ranks proven, ranks not)."""
    good, bad = [], []
    cache = {}

    def count(s):
        if s not in cache:
            cache[s] = count_below(k, m, s)
        return cache[s]

    for r, value in enumerate(lam, 1):
        v = to_fraction(value)
        lo, hi = v * (1 - VERIFY), v * (1 + VERIFY)
        (good if count(lo) <= r - 1 and count(hi) >= r else bad).append(r)
    return good, bad


def to_fraction(value):
    """An mpf (or its decimal text) as an exact rational."""
    if isinstance(value, str):
        return Fraction(value)
    man, exp = value.man_exp  # as it is: mpf() would round it to the current precision
    return Fraction(man) * Fraction(2) ** exp


def reference(deck):
    """{lam: floats, exact: decimal texts of 40 figures, verified: bool, equations, with_mass}."""
    k, m = parse(deck)
    lam = eigenvalues(k, m)
    # Row sums of an oscillator's K are its springs; its off-diagonal terms are its bars.
    springs = [sum(v for (i, _), v in k.items() if i == r) for r in range(len(m))]
    ratio = max((float(-v / max(springs[i], springs[j])) for (i, j), v in k.items()
                 if i < j and v < 0 and max(springs[i], springs[j]) > 0), default=0.0)
    good, bad = verified(k, m, lam)
    return {"lam": [float(v) for v in lam], "exact": [mpmath.nstr(v, 40) for v in lam],
            "err": [float(VERIFY) if r in good else 1.0 for r in range(1, len(lam) + 1)],
            "verified": not bad, "unverified": bad, "equations": len(m), "with_mass": sum(1 for v in m if v > 0),
            "source": "cards", "bar_ratio": ratio}


def count_from_list(exact, s):
    """Eigenvalues below s from a verified list (decimal texts), or None when s lies within the
    bracket a value is proven in (the list cannot tell which side)."""
    s = Fraction(s)
    n = 0
    for text in exact:
        v = Fraction(text)
        if abs(s - v) <= abs(v) * VERIFY * 2:
            return None
        n += v < s
    return n
