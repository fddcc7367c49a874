"""Reading a finished job's work files: record framing, the status block, the pencil and the
eigenvalue record.

Records are sequential unformatted: int32 byte count, data, the same count, little-endian.
"""

import struct
from pathlib import Path

import numpy as np


class RecordError(Exception):
    pass


def records(path):
    """Every record of a sequential file, as bytes."""
    data = Path(path).read_bytes()
    out = []
    at = 0
    while at < len(data):
        if at + 4 > len(data):
            raise RecordError(f"{path}: truncated count at {at}")
        (n,) = struct.unpack_from("<i", data, at)
        end = at + 4 + n
        if n < 0 or end + 4 > len(data):
            raise RecordError(f"{path}: record of {n} bytes at {at} runs past the end")
        (tail,) = struct.unpack_from("<i", data, end)
        if tail != n:
            raise RecordError(f"{path}: counts {n} and {tail} disagree at {at}")
        out.append(data[at + 4:end])
        at = end + 4
    return out


# Module status block (record 2 of <job>.008), word numbers counted from 1.
STATUS_WORDS = {"node_count": 15, "max_bandwidth": 16, "equation_count": 23, "element_count": 25,
                "block_size": 26, "block_count": 27}


def status_block(job_dir, name="job"):
    recs = records(Path(job_dir) / f"{name}.008")
    words = struct.unpack_from("<64i", recs[1], 0)
    return {k: words[w - 1] for k, w in STATUS_WORDS.items()}


def _unpack(kept, nv, bits):
    if len(kept) == nv:
        return np.asarray(kept, dtype=float)
    v = np.zeros(nv)
    k = 0
    for p in range(nv):
        if bits[p // 32] & (0x80000000 >> (p % 32)):
            v[p] = kept[k]
            k += 1
    return v


def stiffness_records(job_dir, name="job", count=None):
    """(location, upper-triangle values by columns) of each active element stiffness record."""
    out = []
    for rec in records(Path(job_dir) / f"{name}.010")[:count]:
        nd, nv = struct.unpack_from("<2i", rec, 0)
        if nv == 0:
            continue
        nw, nnz = struct.unpack_from("<2i", rec, 8)
        bits = [b & 0xFFFFFFFF for b in struct.unpack_from(f"<{nw}i", rec, 16)]
        at = 16 + 4 * nw
        location = np.array(struct.unpack_from(f"<{nd}i", rec, at))
        at += 4 * nd
        kept = struct.unpack_from(f"<{nnz}d", rec, at)
        values = _unpack(kept, nv, bits)
        out.append((location, values[: nd * (nd + 1) // 2]))
    return out


def zero_diagonal_replacement(equation, block_size):
    """What the band assembly puts on a zero stiffness diagonal: 1e-20 in the first block of a pair,
    1e-10 in the second (equation counted from 0)."""
    return 1e-20 if (equation // block_size) % 2 == 0 else 1e-10


_PAIRS = {}


def _upper_by_columns(nd):
    """Row and column of each entry of an upper triangle stored by columns."""
    if nd not in _PAIRS:
        rows = np.array([i for c in range(nd) for i in range(c + 1)])
        cols = np.array([c for c in range(nd) for i in range(c + 1)])
        _PAIRS[nd] = (rows, cols)
    return _PAIRS[nd]


def pencil(job_dir, name="job"):
    """(K dense, m, status) as the job assembled them; two freedoms on one equation add both halves."""
    st = status_block(job_dir, name)
    neq = st["equation_count"]
    k = np.zeros((neq, neq))
    for location, upper in stiffness_records(job_dir, name, st["element_count"]):
        rows, cols = _upper_by_columns(len(location))
        a, b = location[rows] - 1, location[cols] - 1
        keep = (a >= 0) & (b >= 0)
        a, b, v, off = a[keep], b[keep], upper[keep], (rows != cols)[keep]
        np.add.at(k, (a, b), v)
        np.add.at(k, (b[off], a[off]), v[off])
    for e in range(neq):
        if k[e, e] == 0.0:
            k[e, e] = zero_diagonal_replacement(e, st["block_size"])
    m = mass_diagonal(job_dir, name, st)
    return k, m, st


def mass_diagonal(job_dir, name="job", st=None):
    st = st or status_block(job_dir, name)
    recs = records(Path(job_dir) / f"{name}.009")
    blocks = [np.frombuffer(recs[b], dtype="<f8", count=st["block_size"]) for b in range(st["block_count"])]
    return np.concatenate(blocks)[: st["equation_count"]].copy()


def eigenvalue_record(job_dir, nfreq, name="job"):
    """(iterations, measure, mu[0..nfreq)) from the record after the mass diagonal, or None when the
    job wrote none."""
    path = Path(job_dir) / f"{name}.009"
    if not path.exists():
        return None
    st = status_block(job_dir, name)
    recs = records(path)
    if len(recs) <= st["block_count"]:
        return None
    rec = recs[st["block_count"]]
    iterations, measure = struct.unpack_from("<id", rec, 0)
    n = min(nfreq, (len(rec) - 12) // 8)
    mu = struct.unpack_from(f"<{n}d", rec, 12)
    return iterations, measure, list(mu)
