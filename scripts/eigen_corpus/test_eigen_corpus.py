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

from . import classify, corpus, decks, reference, report, workfiles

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
        from . import runner
        row = corpus.ISSUE_ROWS[3]  # a linked pair under three, NQ 2, RTOL 1e-6: a proven 45
        with tempfile.TemporaryDirectory() as d:
            data = Path(d)
            (data / "m.dat").write_text(decks.oscillator_row(*row[:3]))
            entry = {"id": "r1", "model": "r1", "family": "issue", "model_deck": "m.dat",
                     "eigen": corpus.parse_card(row[3])}
            out = runner.run_job(find_program(), entry, data, 60)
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


if __name__ == "__main__":
    unittest.main()
