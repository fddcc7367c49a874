"""The corpus: models (one deck each, K and M fixed) and the EIGEN card variants run on them.

Everything is drawn from random.Random seeded by the corpus seed and the model's own name, so a
model does not change when others are added.
"""

import json
import math
import random
import re
from pathlib import Path

from . import decks

RTOLS = [0.0, 1e-3, 2e-3, 1e-4, 1e-6, 0.05]


def eigen(nfreq, nq=0, nbase=0, nitem=0, rtol=0.0):
    return {"nfreq": nfreq, "iprint": 0, "nq": nq, "nbase": nbase, "nitem": nitem, "rtol": rtol}


def parse_card(text):
    f = [float(v) for v in text.replace(",", " ").split()] + [0.0] * 6
    return eigen(int(f[0]), int(f[2]), int(f[3]), int(f[4]), f[5])


class Builder:
    def __init__(self, data_dir, seed):
        self.data_dir = Path(data_dir)
        self.seed = seed
        self.entries = []
        self.models = {}
        (self.data_dir / "models").mkdir(parents=True, exist_ok=True)

    def rng(self, name):
        return random.Random(f"{self.seed}:{name}")

    def model(self, name, family, deck, params):
        path = Path("models") / f"{name}.dat"
        (self.data_dir / path).write_text(deck)
        self.models[name] = {"family": family, "deck": str(path), "params": params}

    def job(self, model, card, variant=None):
        m = self.models[model]
        jid = f"{model}.{variant}" if variant else f"{model}.{len([e for e in self.entries if e['model'] == model])}"
        self.entries.append({"id": jid, "family": m["family"], "model": model, "model_deck": m["deck"],
                             "params": m["params"], "eigen": card})

    def write(self):
        with open(self.data_dir / "manifest.jsonl", "w") as f:
            for e in self.entries:
                f.write(json.dumps(e) + "\n")


# ---- The jobs of the issue's table, as written there.

ISSUE_ROWS = [
    ([1000] * 4 + [995, 995], [10] * 6, [(5, 6, 1e5)], "2 0 2 0 0 2e-3"),
    ([1000] * 4 + [995, 995], [10] * 6, [(5, 6, 1e5)], "2 0 2 0 0 1e-6"),
    ([1000] * 8 + [990, 990], [10] * 10, [(9, 10, 1e5)], "3 0 5 0 0 1e-3"),
    ([1000] * 3 + [995, 995], [10] * 5, [(4, 5, 1e5)], "2 0 2 0 0 1e-6"),
    ([879.7, 1026.7, 1263.6, 985.7, 1417.5, 1345.4, 1170.0, 547.4, 625.2],
     [0.85, 3.95, 3.67, 0.66, 1.7, 4.77, 1.04, 3.67, 2.63], [(7, 8, 1489.8), (1, 9, 539.6)], "3 0 4 0 0 0"),
    ([586.3, 659.6, 1241.8, 1163.1, 773.6, 443.9, 1149.4], [2.43, 4.82, 4.4, 2.67, 3.19, 4.15, 1.33],
     [(1, 5, 626.2)], "3 0 5 0 0 0"),
    ([606.9, 1329.9, 544.0, 917.1, 1385.6, 617.6, 906.9, 519.5, 1128.0, 1087.2, 592.4],
     [3.69, 0.59, 4.33, 3.13, 2.92, 4.18, 4.05, 2.49, 3.29, 2.59, 4.56],
     [(3, 4, 180.5), (4, 5, 176.8), (1, 3, 1888.6)], "7 0 8 0 0 0"),
    ([477.4, 1092.0, 1144.9, 653.6, 1223.1, 892.4, 705.7, 1008.9, 1056.5],
     [3.3, 4.16, 1.7, 4.52, 1.05, 4.19, 2.71, 1.11, 3.49], [(5, 8, 427.2), (2, 9, 1866.8), (6, 7, 1762.7)],
     "6 0 6 0 0 0"),
    ([494.0, 531.9, 964.5, 740.7, 584.0, 1269.2, 1192.0, 880.2, 878.3, 407.4, 1024.5, 554.0],
     [4.02, 1.83, 3.63, 3.43, 2.12, 2.09, 4.96, 3.07, 4.13, 2.31, 1.82, 3.74],
     [(4, 10, 1824.6), (8, 11, 988.3), (5, 12, 1673.0)], "2 0 2 0 0 1e-3"),
]

# What the issue says each row does today (exit, and the value it names).
ISSUE_TODAY = [
    "error 45",
    "99.9808 for 99.5, no warning",
    "99.5153 for 99, no warning",
    "99.5787 with Iterazioni Esaurite",
    "third value 319.440 for 297.761, only Ritrovati 1",
    "third value 280.447 for 241.974, Gruppo dell'Ultima Frequenza: 2 Autovalori, 1 Calcolati",
    "seventh value 419.768 for 388.171, Gruppo",
    "sixth value 1036.87 for 1013.35, Ritrovati 1",
    "second value 195.268 for 191.260, Ritrovati 1",
]


def issue_jobs(b):
    for r, (springs, masses, bars, card) in enumerate(ISSUE_ROWS, 1):
        name = f"issue-row{r}"
        params = {"springs": springs, "masses": masses, "bars": bars, "today": ISSUE_TODAY[r - 1]}
        b.model(name, "issue", decks.oscillator_row(springs, masses, bars), params)
        b.job(name, parse_card(card), "card")
    b.model("issue-two-storey", "issue", decks.two_storey_near_pair(), {"split": 3e-5})
    for v, card in [("nq1-1e-6", "1 0 1 0 0 1e-6"), ("nq1-default", "1 0 1 0 0 0"), ("nq2-1e-6", "2 0 2 0 0 1e-6"),
                    ("nqdef-1e-6", "2 0 0 0 0 1e-6")]:
        b.job("issue-two-storey", parse_card(card), v)


# ---- Random rows of oscillators.

def _spring(rng):
    return round(rng.uniform(400, 1500), 1)


def _mass(rng):
    return round(rng.uniform(0.5, 5.0), 2)


def _near(rng, k):
    """k, or k moved by 1e-6 .. 1e-2 of itself either way."""
    if rng.random() < 0.3:
        return k
    return k * (1 + rng.choice((-1, 1)) * 10 ** rng.uniform(-6, -2))


def _random_bars(rng, n, count, exclude=()):
    bars = []
    for _ in range(count):
        i, j = sorted(rng.sample(range(1, n + 1), 2))
        if (i, j) in exclude or any((i, j) == (a, c) for a, c, _ in bars):
            continue
        bars.append((i, j, round(rng.uniform(100, 2000), 1)))
    return bars


def row_near_equal(rng):
    n = rng.randint(3, 30)
    g = rng.randint(2, min(n, 12))
    k0 = _spring(rng)
    equal_mass = rng.random() < 0.6
    m0 = _mass(rng) if equal_mass else None
    springs = [_near(rng, k0) if i < g else _spring(rng) for i in range(n)]
    rng.shuffle(springs)
    masses = [m0 if equal_mass else _mass(rng) for _ in range(n)]
    bars = _random_bars(rng, n, rng.choice((0, 0, 1, 2)))
    return springs, masses, bars


def row_linked_pair(rng):
    """Copies of one oscillator and a pair of slightly softer ones joined by a stiff bar: the pair's
    mode lies just under the cluster, and no start vector of a small subspace reaches it."""
    c = rng.randint(2, 12)
    k0 = rng.choice((1000.0, _spring(rng)))
    d = rng.choice((0.005, 0.01, 10 ** rng.uniform(-3, -1.5)))
    m0 = rng.choice((10.0, 1.0, _mass(rng)))
    springs = [k0] * c
    masses = [m0] * c
    if rng.random() < 0.4:  # one lower single, as 985 in the example
        springs.insert(0, round(k0 * rng.uniform(0.9, 0.99), 1))
        masses.insert(0, m0)
    kp = k0 * (1 - d)
    springs += [kp, kp]
    masses += [m0, m0]
    n = len(springs)
    bars = [(n - 1, n, rng.choice((1e4, 1e5, 1e6)) * k0 / 1000)]
    return springs, masses, bars


def row_groups(rng):
    springs = []
    for _ in range(rng.randint(2, 4)):
        k0 = _spring(rng)
        springs += [_near(rng, k0) for _ in range(rng.randint(2, 6))]
    rng.shuffle(springs)
    n = len(springs)
    m0 = rng.choice((1.0, 10.0, _mass(rng)))
    masses = [m0] * n
    bars = _random_bars(rng, n, rng.choice((0, 0, 1, 2, 3)))
    return springs, masses, bars


def row_mixed(rng):
    s1, m1, b1 = row_linked_pair(rng)
    k0 = _spring(rng)
    g = rng.randint(2, 6)
    s2 = [_near(rng, k0) for _ in range(g)] + [_spring(rng) for _ in range(rng.randint(0, 6))]
    m2 = [rng.choice((m1[0], _mass(rng))) for _ in s2]
    springs, masses = s2 + s1, m2 + m1
    off = len(s2)
    bars = [(i + off, j + off, s) for i, j, s in b1]
    bars += _random_bars(rng, off, rng.choice((0, 1, 2))) if off >= 2 else []
    return springs[:30], masses[:30], [x for x in bars if x[1] <= 30]


def row_spread(rng):
    n = rng.randint(3, 30)
    springs = [_spring(rng) for _ in range(n)]
    masses = [_mass(rng) for _ in range(n)]
    bars = _random_bars(rng, n, rng.randint(0, 3))
    return springs, masses, bars


ROW_KINDS = {"near": row_near_equal, "pair": row_linked_pair, "groups": row_groups, "mixed": row_mixed,
             "spread": row_spread}


def random_card(rng, n):
    nfreq = rng.randint(1, min(10, n))
    nq = rng.choice((nfreq, nfreq + 1, nfreq + 2, 0, nfreq + rng.randint(3, 12)))
    rtol = rng.choice(RTOLS)
    nitem = 0 if rng.random() < 0.7 else rng.randint(2, 6)
    return eigen(nfreq, nq, 0, nitem, rtol)


def random_rows(b, models_per_kind, cards_per_model):
    for kind, make in ROW_KINDS.items():
        for i in range(models_per_kind):
            name = f"row-{kind}-{i:04d}"
            rng = b.rng(name)
            springs, masses, bars = make(rng)
            b.model(name, f"rows-{kind}", decks.oscillator_row(springs, masses, bars),
                    {"springs": springs, "masses": masses, "bars": bars})
            seen = set()
            for v in range(cards_per_model):
                card = random_card(rng, len(springs))
                key = tuple(card.values())
                if key in seen:
                    continue
                seen.add(key)
                b.job(name, card, f"v{v}")


# ---- Well-separated models.

SEPARATED_CARDS = [("5-def-def", eigen(5)), ("5-def-1e-6", eigen(5, rtol=1e-6)), ("10-def-1e-6", eigen(10, rtol=1e-6)),
                   ("10-12-1e-6", eigen(10, 12, rtol=1e-6)), ("3-4-def", eigen(3, 4)), ("8-def-1e-10", eigen(8, rtol=1e-10)),
                   ("4-5-1e-3", eigen(4, 5, rtol=1e-3))]


def separated(b, repo):
    rng = b.rng("separated")
    models = {
        "chain50": decks.mass_chain([1.0] * 50, [100.0] * 50),
        "chain50-uneven-mass": decks.mass_chain([round(rng.uniform(0.5, 2.0), 3) for _ in range(50)], [100.0] * 50),
        "chain50-uneven-both": decks.mass_chain([round(rng.uniform(0.5, 5.0), 3) for _ in range(50)],
                                                [round(rng.uniform(50, 500), 1) for _ in range(50)]),
        "beam-3span": decks.plane_beam([6.0, 8.0, 6.0], 10),
        "beam-cantilever-tip": decks.plane_beam([5.0], 20, end_fixed=(True, False), tip_mass=2.0),
        "beam-fixed-fixed": decks.plane_beam([10.0], 24, end_fixed=(True, True)),
    }
    for name, deck in models.items():
        b.model(name, "separated", deck, {"kind": name})
        for v, card in SEPARATED_CARDS:
            b.job(name, dict(card), v)
    for path in sorted(Path(repo, "examples").glob("*.dat")):
        deck, card, code = _example_with_marker(path.read_text())
        if code not in (1, 3) or card is None or card["nfreq"] < 0:
            continue
        name = f"ex-{path.stem}"
        b.model(name, "examples", deck, {"example": path.name})
        b.job(name, dict(card), "as-is")
        b.job(name, dict(card, rtol=1e-6), "1e-6")
        b.job(name, dict(card, rtol=1e-10), "1e-10")


def _example_with_marker(text):
    """(deck with the EIGEN card replaced by the marker, the card, the analysis code)."""
    lines = text.split("\n")
    code = None
    card = None
    for i, line in enumerate(lines):
        if line.strip() == "INPUT" and code is None:
            fields = lines[i + 2].replace(",", " ").split()
            code = int(float(fields[4])) if len(fields) > 4 else 0
        if line.strip() == "EIGEN" and card is None:
            card = parse_card(lines[i + 1])
            lines[i + 1] = decks.EIGEN_CARD
    return "\n".join(lines), card, code


# ---- Realistic models.

REALISTIC = [
    ("building-3x2x6", lambda: decks.building(3, 2, 6)),
    ("building-4x3x8", lambda: decks.building(4, 3, 8)),
    ("building-5x3x10", lambda: decks.building(5, 3, 10)),
    ("building-3x2x5-renumbered", lambda: decks.building(3, 2, 5, renumber=True)),
    ("building-4x2x6-nowall", lambda: decks.building(4, 2, 6, wall=False)),
    ("frame-3x2x8", lambda: decks.frame3d(3, 2, 8)),
    ("frame-4x3x12", lambda: decks.frame3d(4, 3, 12)),
    ("frame-3x3x10-renumbered", lambda: decks.frame3d(3, 3, 10, numbering="column", renumber=True)),
    ("plate-16", lambda: decks.shell_plate(16)),
    ("plate-20-clamped", lambda: decks.shell_plate(20, support="clamped")),
    ("roof-16x12", lambda: decks.barrel_roof(16, 12)),
    ("roof-20x16", lambda: decks.barrel_roof(20, 16)),
    ("solid-4x4x12", lambda: decks.solid_block(4, 4, 12)),
    ("solid-5x5x14", lambda: decks.solid_block(5, 5, 14)),
    ("grillage-8", lambda: decks.beamx_grillage(8)),
    ("grillage-14", lambda: decks.beamx_grillage(14)),
    ("soil-beam-60", lambda: decks.beamx_on_soil(60)),
    ("soil-beam-40-columns", lambda: decks.beamx_on_soil(40, columns=5)),
]


def realistic(b):
    for name, make in REALISTIC:
        b.model(name, "realistic", make(), {"kind": name})
        rng = b.rng(name)
        nf_large = rng.randint(8, 20)
        nf_small = rng.randint(3, 7)
        for rtol in (1e-6, 1e-10, 0.0):
            tag = {1e-6: "1e-6", 1e-10: "1e-10", 0.0: "def"}[rtol]
            b.job(name, eigen(nf_large, 0, 0, 0, rtol), f"{nf_large}-def-{tag}")
            b.job(name, eigen(nf_small, nf_small + 1, 0, 0, rtol), f"{nf_small}-{nf_small + 1}-{tag}")
            b.job(name, eigen(nf_small, 0, 0, 0, rtol), f"{nf_small}-def-{tag}")


# ---- Oscillator families of the certificate's hard cases. Each oscillator is drawn as a target
# omega^2 and a mass, its spring their product, so that clusters and repeats hold with any masses.
# Their references are the eigenvalues of the numbers on the cards (see exact.py).

def _log(rng, lo, hi):
    return 10 ** rng.uniform(math.log10(lo), math.log10(hi))


def _sig(x, digits=6):
    return float(f"{x:.{digits}g}")


def _targets(rng, n, lo=50.0, hi=5000.0, tight=False):
    """n values of omega^2: one to three clusters (exact repeats, or 1e-9 .. 1e-3 apart) among spread ones."""
    out = []
    while len(out) < n:
        if rng.random() < 0.5:
            w0 = _sig(_log(rng, lo, hi))
            for _ in range(min(n - len(out), rng.randint(2, 5))):
                out.append(w0 if rng.random() < 0.4 else w0 * (1 + rng.choice((-1, 1)) *
                                                                 10 ** rng.uniform(-9 if tight else -8, -3)))
        else:
            out.append(_sig(_log(rng, lo, hi)))
    rng.shuffle(out)
    return out


def _oscillators(rng, n, masses="mixed", tight=False):
    w = _targets(rng, n, tight=tight)
    if masses == "ten":
        m = [10.0 if rng.random() < 0.6 else round(_log(rng, 0.5, 20), 4) for _ in range(n)]
    elif masses == "wide":
        m = [_sig(_log(rng, 0.01, 70)) for _ in range(n)]
    else:
        m = [round(_log(rng, 0.3, 30), 4) for _ in range(n)]
    # A repeat of both spring and mass now and then: the same oscillator twice.
    for i in range(1, n):
        if rng.random() < 0.1:
            w[i], m[i] = w[i - 1], m[i - 1]
    return [wi * mi for wi, mi in zip(w, m)], m


def _stiff(rng, springs, i, j, lo=6, hi=16):
    """A bar 10^lo .. 10^hi times the stiffer spring at its ends."""
    return max(springs[i - 1], springs[j - 1]) * 10 ** rng.uniform(lo, hi)


def _soft_bars(rng, n, count, taken):
    bars = []
    for _ in range(count):
        i, j = sorted(rng.sample(range(1, n + 1), 2))
        if (i, j) not in taken:
            taken.add((i, j))
            bars.append((i, j, round(_log(rng, 0.1, 2000), 4)))
    return bars


def stiff_single(rng):
    """Single bars 10^6 .. 10^16 times their springs, each joining two masses, beside clusters and
    repeats (stiff_bars.dat)."""
    n = rng.randint(4, 20)
    springs, masses = _oscillators(rng, n, rng.choice(("mixed", "ten", "wide")))
    nodes = list(range(1, n + 1))
    rng.shuffle(nodes)
    bars = []
    for b in range(rng.randint(1, max(1, min(3, n // 2)))):
        i, j = sorted(nodes[2 * b:2 * b + 2])
        bars.append((i, j, _stiff(rng, springs, i, j)))
    bars += _soft_bars(rng, n, rng.choice((0, 0, 1, 2)), {(i, j) for i, j, _ in bars})
    return springs, masses, bars


def stiff_groups(rng):
    """Groups of 2 .. 4 masses chained by bars 10^6 .. 10^16 times their springs, the groups joined
    by soft bars, springs and masses spread wide, now and then a massless member (rigid_groups_*.dat)."""
    n = rng.randint(8, 30)
    springs, masses = _oscillators(rng, n, "wide")
    nodes = list(range(1, n + 1))
    rng.shuffle(nodes)
    bars = []
    at = 0
    for _ in range(rng.randint(1, 5)):
        size = rng.randint(2, 4)
        group = nodes[at:at + size]
        at += size
        if len(group) < 2:
            break
        for a in range(1, len(group)):
            # A chain, or a star on the group's first node.
            i, j = sorted((group[a - 1] if rng.random() < 0.6 else group[0], group[a]))
            bars.append((i, j, _stiff(rng, springs, i, j, 6, rng.choice((10, 13, 16)))))
        if rng.random() < 0.15:
            masses[group[-1] - 1] = 0.0
    bars += _soft_bars(rng, n, rng.randint(0, 4), {(i, j) for i, j, _ in bars})
    return springs, masses, bars


def _stiff_card(rng, n):
    nfreq = rng.randint(1, min(12, n))
    nq = rng.choice((nfreq, nfreq + 1, nfreq + 2, 0, nfreq + rng.randint(3, 10)))
    rtol = rng.choice((0.0, 1e-3, 1e-6, 1e-8, 1e-10, 1e-12))
    nitem = 0 if rng.random() < 0.7 else rng.randint(2, 8)
    return eigen(nfreq, nq, 0, nitem, rtol)


def whole_model(rng):
    """Two to twelve oscillators: repeats coupled by bars of 1e-30 .. 1e-6 (whole_model_ten.dat),
    clusters 1e-9 apart (whole_model_tight.dat), or a row with one stiff bar."""
    n = rng.randint(2, 12)
    kind = rng.choice(("repeat", "tight", "mixed", "stiff"))
    if kind == "repeat":
        w0, m0 = _sig(_log(rng, 50, 5000)), rng.choice((1.0, 10.0, round(_log(rng, 0.3, 30), 4)))
        springs, masses = [w0 * m0] * n, [m0] * n
        if rng.random() < 0.5:  # a few of them different
            for i in rng.sample(range(n), rng.randint(1, max(1, n // 3))):
                springs[i] = _sig(_log(rng, 50, 5000)) * m0
        tiny = rng.choice((1e-30, 1e-12, 1e-6))
        bars = [(i, i + 1, tiny) for i in range(1, n)] if rng.random() < 0.7 else []
        return springs, masses, bars
    springs, masses = _oscillators(rng, n, "mixed", tight=kind == "tight")
    if kind == "tight":
        w0 = _sig(_log(rng, 50, 5000))
        g = rng.randint(2, n)
        for i in range(g):
            springs[i] = w0 * (1 + i * 10 ** rng.uniform(-9.3, -7)) * masses[i]
        bars = [(i, i + 1, masses[0] * w0 * 1e-8) for i in range(1, n)] if rng.random() < 0.5 else []
        return springs, masses, bars
    bars = _soft_bars(rng, n, rng.randint(0, 2), set())
    if kind == "stiff" and n >= 3:
        taken = {(i, j) for i, j, _ in bars}
        i, j = sorted(rng.sample(range(1, n + 1), 2))
        if (i, j) not in taken:
            bars.append((i, j, _stiff(rng, springs, i, j, 6, 12)))
    return springs, masses, bars


def _whole_card(rng, n):
    """A subspace of all the equations: NQ = NEQ, above it (cut to NEQ), or the default where it covers them."""
    nfreq = rng.randint(1, n)
    nq = rng.choice((n, n, 0 if nfreq + 8 >= n else n, n + rng.randint(1, 4)))
    rtol = rng.choice((0.0, 1e-3, 1e-6, 1e-8, 1e-10, 1e-12))
    nitem = 0 if rng.random() < 0.8 else rng.randint(1, 4)
    return eigen(nfreq, nq, 0, nitem, rtol)


def tight_cluster(rng):
    """A cluster of 2 .. 6 oscillators 1e-10 .. 1e-7 apart, weakly coupled or not, under or among
    others 1e-5 .. 1e-3 away and spread ones (tight_cluster.dat)."""
    n = rng.randint(3, 20)
    w0 = rng.choice((100.0, _sig(_log(rng, 50, 5000))))
    g = rng.randint(2, min(6, n))
    m0 = rng.choice((1.0, 10.0, round(_log(rng, 0.3, 30), 4)))
    w = [w0 * (1 + i * 10 ** rng.uniform(-10, -7)) for i in range(g)]
    w += [w0 * (1 + rng.choice((-1, 1)) * 10 ** rng.uniform(-5, -3)) if rng.random() < 0.5 else
          _sig(_log(rng, w0 * 0.5, w0 * 5)) for _ in range(n - g)]
    masses = [m0 if i < g or rng.random() < 0.5 else round(_log(rng, 0.3, 30), 4) for i in range(n)]
    springs = [wi * mi for wi, mi in zip(w, masses)]
    order = list(range(n))
    if rng.random() < 0.5:
        rng.shuffle(order)
    springs, masses = [springs[i] for i in order], [masses[i] for i in order]
    bars = []
    if rng.random() < 0.6:
        c = w0 * m0 * 10 ** rng.uniform(-10, -6)
        bars = [(i, i + 1, c) for i in range(1, n)]
    return springs, masses, bars


def _tight_card(rng, n):
    nfreq = rng.randint(1, min(8, n))
    nq = rng.choice((nfreq, nfreq + 1, nfreq + rng.randint(2, 4), 0, n))
    rtol = rng.choice((1e-8, 1e-9, 1e-10, 1e-11, 1e-12))
    nitem = 0 if rng.random() < 0.8 else rng.randint(2, 8)
    return eigen(nfreq, nq, 0, nitem, rtol)


def generous(rng):
    """Twenty to sixty oscillators, most of mass 10, repeats, clusters and pairs linked by bars 10^3
    .. 10^8 times their springs (recover_pairs_*.dat, recover_mixed.dat)."""
    n = rng.randint(20, 60)
    springs, masses = _oscillators(rng, n, "ten")
    taken = set()
    bars = []
    for _ in range(rng.randint(1, 4)):
        i, j = sorted(rng.sample(range(1, n + 1), 2))
        if (i, j) in taken:
            continue
        taken.add((i, j))
        if rng.random() < 0.5:  # a linked pair: two alike oscillators, slightly softer
            springs[j - 1], masses[j - 1] = springs[i - 1], masses[i - 1]
        bars.append((i, j, _stiff(rng, springs, i, j, 3, 8)))
    bars += _soft_bars(rng, n, rng.randint(0, 2), taken)
    return springs, masses, bars


def _generous_card(rng, n):
    nfreq = rng.randint(1, min(12, n - 4))
    nq = min(n, 98, nfreq + rng.randint(4, 25))
    rtol = rng.choice((1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 1e-2))
    nitem = 0 if rng.random() < 0.8 else rng.randint(2, 8)
    return eigen(nfreq, nq, 0, nitem, rtol)


HARD_KINDS = {  # family: (models, make, card)
    "stiff-single": (300, stiff_single, _stiff_card),
    "stiff-groups": (300, stiff_groups, _stiff_card),
    "whole": (200, whole_model, _whole_card),
    "tight": (200, tight_cluster, _tight_card),
    "generous": (250, generous, _generous_card),
}


def hard_rows(b, cards_per_model=3, scale=1.0):
    for family, (count, make, make_card) in HARD_KINDS.items():
        for i in range(int(count * scale)):
            name = f"{family}-{i:04d}"
            rng = b.rng(name)
            springs, masses, bars = make(rng)
            b.model(name, family, decks.oscillator_row(springs, masses, bars),
                    {"springs": springs, "masses": masses, "bars": bars, "reference": "cards"})
            n = sum(1 for m in masses if m > 0)
            seen = set()
            for v in range(cards_per_model):
                card = make_card(rng, n)
                key = tuple(card.values())
                if key in seen:
                    continue
                seen.add(key)
                b.job(name, card, f"v{v}")


CASES = Path("/work/shared/eigen-cases")


def cases(b, folder=CASES):
    """The decks where the certificate was seen to fail, with their own EIGEN cards."""
    for path in sorted(Path(folder).glob("*.dat")):
        deck, card, code = _example_with_marker(path.read_text())
        if card is None:
            continue  # a static job
        name = f"case-{path.stem}"
        b.model(name, "cases", deck, {"case": path.name, "reference": "cards"})
        b.job(name, card, "card")


def generate(data_dir, repo, seed=48, models_per_kind=400, cards_per_model=3):
    b = Builder(data_dir, seed)
    issue_jobs(b)
    random_rows(b, models_per_kind, cards_per_model)
    separated(b, repo)
    realistic(b)
    hard_rows(b)
    cases(b)
    b.write()
    (Path(data_dir) / "corpus.json").write_text(json.dumps(
        {"seed": seed, "models_per_kind": models_per_kind, "cards_per_model": cards_per_model,
         "jobs": len(b.entries), "models": len(b.models)}, indent=1) + "\n")
    return b
