"""A corpus of EIGEN jobs judged against eigenvalues computed apart from the program.

It tells, job by job, whether the values EIGEN reports lie within twice RTOL of the eigenvalues of
their rank, and whether the program warned of those that do not, or stopped with error 45 on a set
that was right. It reads only what a job leaves (the screen listing, the report, the work files)
and never the program's iteration.

Run from the top of the source tree with the system Python, which has numpy, scipy and mpmath
(the tool is not run by CI). A whole pass (10,000 jobs, 5 workers) takes about 90 s to run and 50 s
for the references:

    D=/work/corpus-data
    P="/usr/bin/python3 -m scripts.eigen_corpus"
    $P generate --data $D
    $P run /work/base/keltrano $D/manifest.jsonl $D/before --pencils $D/pencils --workers 5
    $P reference $D/manifest.jsonl --workers 5        # $D/spectra and $D/references, after one run
    $P summary $D/manifest.jsonl $D/before > $D/before.md
    $P run build/keltrano $D/manifest.jsonl $D/after --workers 5
    $P compare $D/manifest.jsonl $D/before $D/after > $D/compare.md
    $P prototype $D/manifest.jsonl $D/prototype       # optional

generate   decks (data/models/<model>.dat, the EIGEN card a marker) and manifest.jsonl, one job a
           line: id, family, model, parameters, EIGEN card. Families: the issue's jobs, random rows
           of oscillators (near-equal groups, linked pairs under clusters, groups, mixed, spread),
           well-separated models (chains of 50, beams with massless rotations, the examples with
           modes) and realistic models (buildings with slabs, walls and rigid floors, 3D frames,
           plates, roofs, brick blocks, BEAMX grillages and beams on soil, renumbered equations);
           then rows judged by the eigenvalues of their cards: bars 10^6 to 10^16 times their
           springs, single (stiff-single) or chaining groups of 2 to 4 masses (stiff-groups);
           subspaces of the whole model (whole); clusters 1e-10 to 1e-7 apart at RTOL 1e-8 to
           1e-12 (tight); subspaces well above NFREQ at RTOL 1e-4 to 1e-2 (generous); and the
           decks of /work/shared/eigen-cases with their own cards (cases). Families added later
           come after the others, so an id keeps its job.
run        each job in a temporary folder, IPRINT forced to 1 and `/T`, so the last eigenvalue
           table of the screen listing is there when the job stops with 45; results.jsonl per job:
           exit, wall time, the eigenvalue record of job.009, the last table, the count lines and
           warnings of the report's EIGEN part. --pencils keeps each model's K and M once.
reference  spectra/<model>.json, every eigenvalue of each model: for an oscillator deck (nodes free
           along X, BOUND springs, TRUSS bars, masses) from its cards' decimal numbers as exact
           rationals, massless freedoms condensed, in 50-digit arithmetic, each value proven within
           1e-25 by exact counts (exact.py); for any other model in double from the pencil of the
           run. references/<model>.json, the values the classes judge: the card values for the
           families marked so, else the lowest eigenvalues of the pencil (dense Cholesky reduction;
           models of 100 equations or more refined in extended precision) with an error estimate.
summary    classes per family of one run (see classify.py), the checks per family (count lines
           against exact counts and against the values reported, intervals of values not
           certified against the eigenvalue of their rank, values at or below zero, exits 50, 52
           and 60, exits 45, jobs judged by a widened band) and the jobs with each fault, the
           issue's jobs, the worst cases.
compare    two runs of one manifest: classes and checks before and after, the jobs right before
           that are neither right nor named after, transitions, jobs whose exit, values or
           iterations changed, totals, worst cases; markdown.
prototype  the design prototype's decisions on each oscillator job's pencil, beside the program's.
"""
