#!/usr/bin/python3
"""Tests of the eigen corpus tool: /usr/bin/python3 -m unittest scripts.eigen_corpus.test_eigen_corpus

The job tests run a program (KELTRANO, default build/keltrano, else /work/baseline/keltrano) and
are skipped without one.
"""

import json
import math
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path

import numpy as np

from . import classify, corpus, decks, exact, reference, report, workfiles

REPO = Path(__file__).resolve().parents[2]


def find_program():
    for p in (os.environ.get("KELTRANO"), REPO / "build" / "keltrano", "/work/baseline/keltrano"):
        if p and Path(p).is_file():
            return str(Path(p).resolve())
    return None


def frame(payload, tail=None):
    n = len(payload)
    return struct.pack("<i", n) + payload + struct.pack("<i", n if tail is None else tail)


class RecordFraming(unittest.TestCase):
    def test_reads_records_and_rejects_damaged_framing(self):
        with tempfile.TemporaryDirectory() as d:
            p = Path(d) / "f"
            p.write_bytes(frame(b"\x01\x02") + frame(b"") + frame(struct.pack("<d", 2.5)))
            self.assertEqual(workfiles.records(p), [b"\x01\x02", b"", struct.pack("<d", 2.5)])
            for bad in (frame(b"abcd", tail=3), frame(b"abcd")[:-2], struct.pack("<i", 100) + b"ab"):
                p.write_bytes(bad)
                with self.assertRaises(workfiles.RecordError):
                    workfiles.records(p)

    def test_unpacks_kept_values_by_bitmap(self):
        # Entries 0 and 33 kept of 35: word 0 has its first bit, word 1 its second.
        v = workfiles._unpack([4.0, 7.0], 35, [0x80000000, 0x40000000])
        self.assertEqual(v[0], 4.0)
        self.assertEqual(v[33], 7.0)
        self.assertEqual(np.count_nonzero(v), 2)


SCREEN = """TABELLA DEGLI AUTOVALORI - ITERAZIONE NO.  4 - TOLLERANZA = 0.2493D-04

Modo     Autovalore     Pulsazione      Frequenza        Periodo

   1    9.85000D+01    9.92472D+00    1.57957D+00    6.33085D-01
   2    9.99810D+01    9.99905D+00    1.59140D+00    6.28378D-01
Seleziona 'Continua' dal Menu o Batti Alt-C per Continuare...
TABELLA DEGLI AUTOVALORI - ITERAZIONE NO.  5 - TOLLERANZA = 0.9210D-06

Modo     Autovalore     Pulsazione      Frequenza        Periodo

   1    9.85000D+01    9.92472D+00    1.57957D+00    6.33085D-01
   2    9.99808D+01    9.99904D+00    1.59140D+00    6.28379D-01


Controllo Sturm - Numero Autovalori Minori di 9.9980920D+01 =    2
"""

REPORT = """SOLVE page
SOLUZIONE PROBLEMA AD AUTOVALORI - Metodo 'Subspace Iteration'
Numero di Frequenze    =    3
Controllo Sturm - Numero Autovalori Minori di 1.0000010D+02 =    5
Controllo Sturm - Numero Autovalori Minori di 9.9737968D+01 =    2
ATTENZIONE! - Mancano    1 Autovalori Minori di 9.9737968D+01
Entro la Tolleranza: Ridurre la Tolleranza o Aumentare il Sottospazio
Keltrano Rel. 8.3G         Data: 18.12.2026     Ora: 02:46:40     Pag.   3
Tit.: Molle
ATTENZIONE! - Autovalori non Certificati
      Modo    2  Limite Inferiore 9.95D+01
      Modo    3  Limite Inferiore 9.96D+01

TABELLA DEGLI AUTOVALORI - ITERAZIONE No.  5 - TOLLERANZA = 0.9210D-06
ATTENZIONE! - Iterazioni Esaurite (a STRES line, not EIGEN's)
"""


class ReportParsing(unittest.TestCase):
    def test_last_screen_table(self):
        t = report.last_screen_table(SCREEN)
        self.assertEqual(t["iteration"], 5)
        self.assertEqual(t["values"], ["9.85000D+01", "9.99808D+01"])
        self.assertAlmostEqual(t["tolerance"], 0.921e-6)
        self.assertIsNone(report.last_screen_table("no table"))

    def test_eigen_part_counts_warnings_and_named_modes(self):
        part = report.parse_eigen_part(report.eigen_part(REPORT))
        self.assertEqual(part["counts"], [[100.00010, 5], [99.737968, 2]])
        self.assertEqual([w["line"][:24] for w in part["warnings"]],
                         ["ATTENZIONE! - Mancano   ", "ATTENZIONE! - Autovalori"])
        self.assertEqual(part["warnings"][0]["after"][0][:20], "Entro la Tolleranza:")
        self.assertEqual(part["named"], [2, 3])
        self.assertTrue(part["any"])

    def test_six_figure_bounds(self):
        lo, hi = report.six_figure_bounds("9.97381D+01")
        self.assertAlmostEqual(lo, 99.73805, places=12)
        self.assertAlmostEqual(hi, 99.73815, places=12)


class Classes(unittest.TestCase):
    ENTRY = {"id": "j", "family": "f", "model": "m", "eigen": {"nfreq": 2, "rtol": 1e-3}}
    REF = {"lam": [100.0, 200.0], "err": [0.0, 0.0]}

    def result(self, exit_, values=None, named=(), any_=False, table=None):
        return {"exit": exit_, "mu": [1 / v for v in values] if values else None, "named": list(named),
                "any": any_, "counts": [], "table": {"values": table} if table else None}

    def test_cases(self):
        cases = [  # (result, class named, class any)
            (self.result(0, [100.1, 200.0]), "ok", "ok"),
            (self.result(0, [100.1, 200.0], any_=True), "ok", "right_warned"),
            (self.result(0, [100.1, 200.0], named=[1], any_=True), "right_warned", "right_warned"),
            (self.result(0, [100.3, 200.0]), "silent", "silent"),
            (self.result(0, [100.0, 199.5]), "silent", "silent"),  # below its eigenvalue by more than b
            (self.result(0, [99.9, 200.0]), "ok", "ok"),
            (self.result(0, [100.3, 200.0], any_=True), "silent", "wrong_warned"),
            (self.result(0, [100.3, 200.0], named=[2], any_=True), "silent", "wrong_warned"),
            (self.result(0, [100.3, 200.0], named=[1], any_=True), "wrong_warned", "wrong_warned"),
            (self.result(45, table=["1.00300D+02", "2.00000D+02"]), "e45_proven", "e45_proven"),
            (self.result(45, table=["1.00100D+02", "2.00000D+02"]), "e45_false", "e45_false"),
            # 100.2 printed: anything from 100.1995 to 100.2005, the band's edge inside.
            (self.result(45, table=["1.00200D+02", "2.00000D+02"]), "e45_unclear", "e45_unclear"),
            (self.result(45), "e45_unclear", "e45_unclear"),
            (self.result(50), "error", "error"),
            (self.result("timeout"), "error", "error"),
        ]
        for result, named, any_ in cases:
            c = classify.classify(self.ENTRY, result, self.REF)
            self.assertEqual((c["class_named"], c["class_any"]), (named, any_), result)

    def test_default_tolerance_and_edge_of_band(self):
        entry = dict(self.ENTRY, eigen={"nfreq": 1, "rtol": 0.0})
        at_edge = self.result(0, [100.0 * 1.02, 200.0])
        self.assertEqual(classify.classify(entry, at_edge, self.REF)["class_named"], "ok")
        beyond = self.result(0, [100.0 * 1.0201, 200.0])
        self.assertEqual(classify.classify(entry, beyond, self.REF)["class_named"], "silent")


def chain(n, k=100.0, m=1.0):
    """Fixed-free chain of n masses: K tridiagonal, lambda_j = 4 k/m sin^2((2j - 1) pi / (2 (2n + 1)))."""
    K = np.diag(np.full(n, 2 * k)) - np.diag(np.full(n - 1, k), 1) - np.diag(np.full(n - 1, k), -1)
    K[-1, -1] = k
    lam = [4 * k / m * math.sin((2 * j - 1) * math.pi / (2 * (2 * n + 1))) ** 2 for j in range(1, n + 1)]
    return K, np.full(n, m), lam


class References(unittest.TestCase):
    def test_against_closed_form(self):
        for n, refine in ((30, False), (160, True)):
            K, m, lam = chain(n)
            r = reference.eigenvalues(K, m, 8, refine=refine)
            for got, want, err in zip(r["lam"], lam, r["err"]):
                self.assertLess(abs(got / want - 1), 1e-12 if refine else 1e-10)
                self.assertLessEqual(abs(got / want - 1), max(err, 1e-15) * 1.01 + 1e-16)

    def test_zero_masses_and_pencil_round_trip(self):
        # Masses on every other freedom only: the massless ones condense out.
        K, _, _ = chain(6)
        m = np.array([0.0, 1.0, 0.0, 2.0, 0.0, 1.5])
        dense = np.linalg.eigvals(np.linalg.solve(K, np.diag(m))).real
        want = sorted(1 / mu for mu in dense if mu > 1e-12)
        with tempfile.TemporaryDirectory() as d:
            reference.save_pencil(Path(d) / "p.npz", K, m)
            K2, m2 = reference.load_pencil(Path(d) / "p.npz")
        np.testing.assert_array_equal(K2, K)
        r = reference.eigenvalues(K2, m2, 5)
        self.assertEqual(len(r["lam"]), 3)
        np.testing.assert_allclose(r["lam"], want, rtol=1e-12)


CASES = Path("/work/shared/eigen-cases")
# Lowest eigenvalues of the shared decks as their README writes them (50-digit arithmetic).
CASE_VALUES = {
    "stiff_bars.dat": "151.2515782 151.2535018 151.2649646 176.1878354 179.7264113 321.7892085 8.33e11 9.39e12",
    "rigid_groups_a.dat": "226.5349497 - - - - - - 632.5447776 103679963.1 103679963.1 3122775018 1.000403094e11",
    "rigid_groups_b.dat": "152.1948286 152.1950633 240.659812 272.8467504 281.5292928 303.3729817 310.8277702 437.786533",
    "rigid_groups_c.dat": "106.5180161 128.7722543 241.6301005",
    "rigid_groups_d.dat": "- - - - - - - - 206.192777 207.2138053",
    "whole_model_tight.dat": "100.0000003 100.0000017 100.0000034",
    "recover_mixed.dat": "78.29591991 90.14026267 94.1811549 102.0368465 104.2632346 113.994402 127.6580371 "
                         "139.5282223 158.3429377 161.9760534 169.7457301 170.45 170.45",
}


def last_figure(text):
    """Half a unit of the last figure written, relative to the value."""
    mantissa, _, exponent = text.lower().partition("e")
    decimals = len(mantissa.partition(".")[2])
    return 0.5 * 10.0 ** (-decimals + int(exponent or 0)) / float(text)


class ExactReferences(unittest.TestCase):
    @unittest.skipUnless(CASES.is_dir(), "no shared eigen cases")
    def test_values_of_the_cards_match_the_shared_cases(self):
        for name, want in CASE_VALUES.items():
            r = exact.reference((CASES / name).read_text())
            self.assertTrue(r["verified"], name)
            for rank, (got, text) in enumerate(zip(r["lam"], want.split()), 1):
                if text != "-":
                    self.assertLessEqual(abs(got / float(text) - 1), last_figure(text) * (1 + 1e-9), f"{name} rank {rank}")

    def test_a_bar_1e16_times_its_springs_loses_nothing_of_them(self):
        # Two masses joined by a bar: lambda solves (k1 + s - l m1)(k2 + s - l m2) = s^2, the low root
        # near (k1 + k2)/(m1 + m2), which a double K (k + s rounded) cannot hold.
        k1, k2, m1, m2, s = "1000.5", "2000.25", "3.5", "0.75", "1e16"
        deck = decks.oscillator_row([float(k1), float(k2)], [float(m1), float(m2)], [(1, 2, float(s))])
        import mpmath
        with mpmath.workdps(60):
            K1, K2, M1, M2, S = (mpmath.mpf(x) for x in (k1, k2, m1, m2, s))
            a, b, c = M1 * M2, -((K1 + S) * M2 + (K2 + S) * M1), (K1 + S) * (K2 + S) - S * S
            low = (-b - mpmath.sqrt(b * b - 4 * a * c)) / (2 * a)
            high = c / (a * low)
        r = exact.reference(decks.with_eigen_card(deck, "1"))
        self.assertEqual(len(r["exact"]), 2)
        for text, want in zip(r["exact"], (low, high)):
            self.assertLess(abs(mpmath.mpf(text) / want - 1), 1e-35)
        self.assertAlmostEqual(r["bar_ratio"], 1e16 / 2000.25, delta=1e9)

    def test_count_is_exact_at_repeats_and_on_an_eigenvalue(self):
        # Ten equal oscillators and a softer pair joined by a bar (90 and 104); 100 ten times.
        deck = decks.oscillator_row([100.0] * 10 + [90.0, 90.0], [1.0] * 12, [(11, 12, 7.0)])
        k, m = exact.parse(deck)
        lam = exact.eigenvalues(k, m)
        self.assertEqual([float(v) for v in lam[:1]], [90.0])
        for s, want in ((90, 0), (89.999, 0), (90.0001, 1), (100, 1), ("100.000000000000000001", 11),
                        (99.9999, 1), (101, 11), (104, 11), (104.0001, 12)):
            self.assertEqual(exact.count_below(k, m, s), want, s)
            listed = exact.count_from_list([str(v) for v in lam], s)
            self.assertIn(listed, (want, None), s)
        # On an eigenvalue the list cannot tell; the rationals can.
        self.assertIsNone(exact.count_from_list([str(v) for v in lam], 100))

    def test_massless_freedoms_condense(self):
        deck = decks.oscillator_row([100.0, 50.0, 300.0], [2.0, 0.0, 1.0], [(1, 2, 40.0), (2, 3, 60.0)])
        k, m = exact.parse(deck)
        K = np.array([[140.0, -40, 0], [-40, 150, -60], [0, -60, 360]])
        keep = [0, 2]
        cond = K[np.ix_(keep, keep)] - np.outer(K[keep, 1], K[1, keep]) / K[1, 1]
        want = sorted(np.linalg.eigvals(np.linalg.solve(np.diag([2.0, 1.0]), cond)).real)
        np.testing.assert_allclose([float(v) for v in exact.eigenvalues(k, m)], want, rtol=1e-14)
        self.assertEqual(exact.count_below(k, m, want[1] * 0.999), 1)


class Checks(unittest.TestCase):
    """Count lines, intervals and the widened band against a spectrum of 100, 150 (twice), 200."""
    SPECTRUM = {"exact": ["100", "150", "150", "200"], "lam": [100.0, 150.0, 150.0, 200.0], "err": [0.0] * 4}
    ENTRY = {"id": "j", "family": "f", "model": "m", "eigen": {"nfreq": 2, "rtol": 1e-6}}

    def result(self, values, counts=(), warnings=(), exit_=0):
        return {"exit": exit_, "mu": [1 / v for v in values], "counts": [list(c) for c in counts],
                "warnings": list(warnings), "named": [], "any": False, "table": None}

    def test_count_lines(self):
        cases = [  # (counts printed, values reported, wrong, contradicted)
            ([(1.2e2, 1), (1.6e2, 3), (2.5e2, 4)], [100, 150], 0, 0),
            # 150 printed to eight figures stands for shifts on both sides of the pair.
            ([(1.5e2, 1), (1.5e2, 3)], [100, 150], 0, 0),
            ([(1.5000001e2, 1)], [100, 150], 1, 1),
            ([(1.6e2, 2)], [100, 150], 1, 0),
            # Right count, and values that claim more below the shift than it counts.
            ([(1.2e2, 1)], [100, 110], 0, 1),
            ([(1.499999e2, 1)], [100, 149.99], 0, 1),
            # A value that may lie above the shift's printed figures does not contradict it.
            ([(1.4999999e2, 1)], [100, 149.999993], 0, 0),
        ]
        for counts, values, wrong, contradicted in cases:
            c = classify.checks(self.ENTRY, self.result(values, counts), self.SPECTRUM)
            self.assertEqual((len(c["count_wrong"]), len(c["count_contradicted"])), (wrong, contradicted), counts)

    def test_intervals_hold_the_eigenvalue_of_their_rank(self):
        def warned(low, high, mode=2):
            return {"line": "ATTENZIONE! - Autovalori non Certificati entro la Tolleranza",
                    "after": [f"  Modo {mode:3d}  Calcolato 1.5100000D+02  Esatto tra {low} e {high}"]}
        cases = [
            ("1.4000000D+02", "1.5100000D+02", 0),
            ("0.0000000D+00", "1.5000000D+02", 0),  # the upper end at the eigenvalue, to its figures
            ("1.4000000D+02", "1.4999999D+02", 1),  # below it by more than the last figure
            ("1.5000001D+02", "1.6000000D+02", 1),
        ]
        for low, high, misses in cases:
            c = classify.checks(self.ENTRY, self.result([100, 151], warnings=[warned(low, high)]), self.SPECTRUM)
            self.assertEqual(len(c["interval_miss"]), misses, (low, high))
            self.assertEqual(c["intervals"], 1)

    def test_widened_band_judges_silence(self):
        ref = {"lam": [100.0, 150.0], "err": [0.0, 0.0]}
        widened = {"line": "ATTENZIONE! - Tolleranza Inferiore alla Precisione Ottenibile 0.1000D-04", "after": []}
        c = classify.classify(self.ENTRY, self.result([100.0015, 150], warnings=[widened]), ref, self.SPECTRUM)
        self.assertEqual((c["class_named"], c["class_named_strict"], c["widened"]), ("ok", "silent", True))
        c = classify.classify(self.ENTRY, self.result([100.003, 150], warnings=[widened]), ref, self.SPECTRUM)
        self.assertEqual(c["class_named"], "silent")

    def test_values_at_or_below_zero_and_error_exits(self):
        r = self.result([-5.0, 150])
        r["nonpositive"] = [[3, 1, "-5.00000D+00"]]
        c = classify.checks(self.ENTRY, r, self.SPECTRUM)
        self.assertEqual(c["nonpositive"], [["reported", 1, -5.0]])
        self.assertEqual(c["nonpositive_tables"], [[3, 1, "-5.00000D+00"]])
        for exit_, started, want in ((52, True, 52), (60, True, 60), (50, False, None), (45, True, None)):
            r = dict(self.result([100, 150], exit_=exit_), eigen_started=started)
            self.assertEqual(classify.checks(self.ENTRY, r, self.SPECTRUM)["error_exit"], want)


@unittest.skipUnless(find_program(), "no keltrano program")
class Jobs(unittest.TestCase):
    def run_deck(self, deck, folder):
        (folder / "job.dat").write_text(deck)
        return subprocess.run([find_program(), ",job.dat,job", "/T"], cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=120)

    def test_pencil_of_a_row_is_its_springs_bar_and_masses(self):
        springs, masses, bars = [985, 1000, 1000, 1000, 995, 995], [10, 11, 12, 13, 14, 15], [(2, 5, 300.0)]
        with tempfile.TemporaryDirectory() as d:
            proc = self.run_deck(decks.with_eigen_card(decks.oscillator_row(springs, masses, bars),
                                                       decks.eigen_card(2, rtol=1e-6, iprint=1)), Path(d))
            self.assertEqual(proc.returncode, 0)
            K, m, st = workfiles.pencil(d)
            iterations, measure, mu = workfiles.eigenvalue_record(d, 2)
            table = report.last_screen_table(proc.stdout)
        want = np.diag(np.array(springs, float))
        want[np.ix_([1, 4], [1, 4])] += 300.0 * np.array([[1, -1], [-1, 1]])
        np.testing.assert_array_equal(K, want)
        np.testing.assert_array_equal(m, masses)
        self.assertEqual(st["equation_count"], 6)
        self.assertEqual(table["iteration"], iterations)
        for printed, value in zip(table["values"], mu):
            lo, hi = report.six_figure_bounds(printed)
            self.assertTrue(lo <= 1 / value <= hi)

    def test_tied_floors_pencil_gives_the_programs_values(self):
        # Ties put two freedoms on one equation: both halves of the element terms must be added.
        with tempfile.TemporaryDirectory() as d:
            proc = self.run_deck(decks.with_eigen_card(decks.two_storey_near_pair(), decks.eigen_card(4, rtol=1e-10)),
                                 Path(d))
            self.assertEqual(proc.returncode, 0)
            K, m, _ = workfiles.pencil(d)
            _, _, mu = workfiles.eigenvalue_record(d, 4)
        r = reference.eigenvalues(K, m, 4)
        np.testing.assert_allclose(r["lam"], [1 / x for x in mu], rtol=1e-9)

    def test_run_records_a_stop_with_45_from_its_last_table(self):
        # The program now finds what the rows of the issue missed: a stand-in prints what a stop
        # with 45 leaves, the last screen table and the report's lines.
        from . import runner
        stand_in = """#!/usr/bin/python3
import sys
print("TABELLA DEGLI AUTOVALORI - ITERAZIONE NO. 12 - TOLLERANZA = 0.1000D-05")
print("   1    9.95007D+01    9.97500D+00    1.58755D+00    6.29901D-01")
print("   2    1.00000D+02    1.00000D+01    1.59155D+00    6.28319D-01")
open("job.OUT", "w").write(
    "SOLUZIONE PROBLEMA AD AUTOVALORI - Metodo 'Subspace Iteration'\\n"
    "Controllo Sturm - Numero Autovalori Minori di 9.9500465D+01 =    1\\n"
    "ATTENZIONE! - Mancano    1 Autovalori Minori di 9.9500465D+01\\n"
    "Messaggio di Errore del Solutore - Codice di Errore =  45 - Esecuzione Terminata\\n")
sys.exit(45)
"""
        row = corpus.ISSUE_ROWS[3]
        with tempfile.TemporaryDirectory() as d:
            data = Path(d)
            program = data / "stand_in"
            program.write_text(stand_in)
            program.chmod(0o755)
            (data / "m.dat").write_text(decks.oscillator_row(*row[:3]))
            entry = {"id": "r1", "model": "r1", "family": "issue", "model_deck": "m.dat",
                     "eigen": corpus.parse_card(row[3])}
            out = runner.run_job(str(program), entry, data, 60)
        self.assertEqual(out["exit"], 45)
        self.assertIsNone(out["mu"])
        self.assertEqual(out["table"]["values"][1], "1.00000D+02")
        self.assertTrue(any("Mancano" in w["line"] for w in out["warnings"]))


class Generation(unittest.TestCase):
    def test_row_deck_matches_the_example_it_follows(self):
        example = (REPO / "examples" / "linked_pair_oscillators.dat").read_text().splitlines()
        cards = [line for line in example if not line.startswith("!")]
        ours = decks.oscillator_row([985, 1000, 1000, 1000, 995, 995], [10] * 6, [(5, 6, 1e5)], title="Molle")
        ours = decks.with_eigen_card(ours, "2 0 2 0 0 0").splitlines()
        self.assertEqual([c.split() for c in ours if c], [c.split() for c in cards if c])

    def test_generation_is_deterministic_and_covers_the_card_ranges(self):
        with tempfile.TemporaryDirectory() as d1, tempfile.TemporaryDirectory() as d2:
            for d in (d1, d2):
                b = corpus.Builder(d, 7)
                corpus.random_rows(b, 30, 3)
                b.write()
            a = (Path(d1) / "manifest.jsonl").read_text()
            self.assertEqual(a, (Path(d2) / "manifest.jsonl").read_text())
            entries = [json.loads(line) for line in a.splitlines()]
            self.assertEqual({e["eigen"]["rtol"] for e in entries}, set(corpus.RTOLS))
            self.assertTrue(any(e["eigen"]["nq"] == 0 for e in entries))
            self.assertTrue(any(e["eigen"]["nitem"] in range(2, 7) for e in entries))
            for e in entries:
                deck = (Path(d1) / e["model_deck"]).read_text()
                self.assertIn(decks.EIGEN_CARD, deck)
                n = len(e["params"]["springs"])
                self.assertTrue(3 <= n <= 30 and 1 <= e["eigen"]["nfreq"] <= min(10, n))


    def test_hard_families_hold_what_they_are_for(self):
        with tempfile.TemporaryDirectory() as d:
            b = corpus.Builder(d, 7)
            corpus.hard_rows(b, scale=0.2)
            fam = {}
            for e in b.entries:
                fam.setdefault(e["family"], []).append(e)
            for e in fam["stiff-single"] + fam["stiff-groups"]:
                springs = e["params"]["springs"]
                for i, j, s in e["params"]["bars"]:
                    ratio = s / max(springs[i - 1], springs[j - 1])
                    self.assertTrue(ratio < 1e4 or 1e6 <= ratio <= 1e16, e["id"])
            self.assertTrue(any(max(s / max(e["params"]["springs"][i - 1], e["params"]["springs"][j - 1])
                                    for i, j, s in e["params"]["bars"]) > 1e13 for e in fam["stiff-groups"]))
            for e in fam["whole"]:  # the default NQ (NFREQ + 8) where it covers the model
                n, nq = len(e["params"]["masses"]), e["eigen"]["nq"]
                self.assertTrue(nq >= n or (nq == 0 and e["eigen"]["nfreq"] + 8 >= n), e["id"])
            self.assertTrue(all(e["eigen"]["rtol"] <= 1e-8 for e in fam["tight"]))
            self.assertIn(1e-12, {e["eigen"]["rtol"] for e in fam["tight"]})
            for e in fam["generous"]:
                n = len(e["params"]["masses"])
                self.assertTrue(1e-4 <= e["eigen"]["rtol"] <= 1e-2)
                self.assertGreaterEqual(e["eigen"]["nq"], min(n, e["eigen"]["nfreq"] + 4))
            for e in b.entries:
                self.assertEqual(e["params"]["reference"], "cards")
                exact.parse((Path(d) / e["model_deck"]).read_text())  # a deck the exact builder reads


if __name__ == "__main__":
    unittest.main()
