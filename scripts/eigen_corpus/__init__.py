"""A corpus of EIGEN jobs judged against eigenvalues computed apart from the program.

It tells, job by job, whether the values EIGEN reports lie within twice RTOL of the eigenvalues of
their rank, and whether the program warned of those that do not, or stopped with error 45 on a set
that was right. It reads only what a job leaves (the screen listing, the report, the work files)
and never the program's iteration.

Run from the top of the source tree with the system Python, which has numpy, scipy and mpmath
(the tool is not run by CI):

    D=/work/corpus-data
    /usr/bin/python3 -m scripts.eigen_corpus generate --data $D
    /usr/bin/python3 -m scripts.eigen_corpus run /work/baseline/keltrano $D/manifest.jsonl $D/baseline --pencils $D/pencils
    /usr/bin/python3 -m scripts.eigen_corpus reference $D/manifest.jsonl        # K and M from the run above
    /usr/bin/python3 -m scripts.eigen_corpus summary $D/manifest.jsonl $D/baseline > baseline.md
    /usr/bin/python3 -m scripts.eigen_corpus run build/keltrano $D/manifest.jsonl $D/after
    /usr/bin/python3 -m scripts.eigen_corpus compare $D/manifest.jsonl $D/baseline $D/after > note.md
    /usr/bin/python3 -m scripts.eigen_corpus prototype $D/manifest.jsonl $D/prototype  # optional

generate   decks (data/models/<model>.dat, the EIGEN card a marker) and manifest.jsonl, one job a
           line: id, family, model, parameters, EIGEN card. Families: the issue's jobs, random rows
           of oscillators (near-equal groups, linked pairs under clusters, groups, mixed, spread),
           well-separated models (chains of 50, beams with massless rotations, the examples with
           modes) and realistic models (buildings with slabs, walls and rigid floors, 3D frames,
           plates, roofs, brick blocks, BEAMX grillages and beams on soil, renumbered equations).
run        each job in a temporary folder, IPRINT forced to 1 and `/T`, so the last eigenvalue
           table of the screen listing is there when the job stops with 45; results.jsonl per job:
           exit, wall time, the eigenvalue record of job.009, the last table, the count lines and
           warnings of the report's EIGEN part. --pencils keeps each model's K and M once.
reference  the lowest eigenvalues of each pencil (dense Cholesky reduction; models of 100
           equations or more refined in extended precision) with an error estimate per value.
summary    classes per family of one run (see classify.py), the issue's jobs, the worst cases.
compare    two runs of one manifest: classes before and after, transitions, jobs whose exit,
           values or iterations changed, totals, worst cases; markdown.
prototype  the design prototype's decisions on each oscillator job's pencil, beside the program's.
"""
