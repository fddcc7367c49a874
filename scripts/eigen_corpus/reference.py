"""The lowest eigenvalues of K x = lambda M x (M diagonal), computed apart from the program.

Dense: K scaled to a unit diagonal, K = L L', mu = eigenvalues of B'B with B = L^-1 sqrt(M) on the
equations with mass, lambda = 1/mu. For larger models the values are refined by one subspace step
from the dense eigenvectors and a Rayleigh-Ritz solve in extended precision (products in long
double, the projected pencil in mpmath), each with an estimate of its relative error from its
residual (Kato-Temple over clusters) plus the round-off of its Rayleigh quotient.
"""

import numpy as np
import scipy.linalg as sl
import scipy.sparse as sp

EPS_LD = float(np.finfo(np.longdouble).eps)
CLUSTER = 1e-6  # relative distance under which Ritz values share one residual bound


def save_pencil(path, k, m):
    ks = sp.coo_matrix(np.triu(k))
    np.savez_compressed(path, row=ks.row, col=ks.col, val=ks.data, n=k.shape[0], m=m)


def load_pencil(path):
    z = np.load(path)
    n = int(z["n"])
    k = np.zeros((n, n))
    k[z["row"], z["col"]] = z["val"]
    k = k + np.triu(k, 1).T
    return k, z["m"].copy()


def _dense(k, m, count):
    """(mu descending, eigenvectors x with x'Kx = 1) of the `count` lowest modes, in double."""
    d = 1.0 / np.sqrt(np.diag(k))
    ks = k * d[:, None] * d[None, :]
    chol = sl.cholesky(ks, lower=True)
    mass = np.flatnonzero(m > 0)
    s = np.zeros((k.shape[0], len(mass)))
    s[mass, np.arange(len(mass))] = np.sqrt(m[mass]) * d[mass]
    b = sl.solve_triangular(chol, s, lower=True)
    mu, y = np.linalg.eigh(b.T @ b)
    order = np.argsort(mu)[::-1][:count]
    mu, y = mu[order], y[:, order]
    w = (b @ y) / np.sqrt(mu)[None, :]
    x = d[:, None] * sl.solve_triangular(chol, w, lower=True, trans="T")
    return mu, x, (chol, d)


def _solve(factor, rhs):
    chol, d = factor
    return d[:, None] * sl.cho_solve((chol, True), d[:, None] * rhs)


def _error_estimates(k_ld, m_ld, theta, x, factor):
    """Relative error bound of each Ritz value theta (lambda) of K-normalised Ritz vectors x."""
    kx = k_ld @ x
    r = kx - theta[None, :] * (m_ld[:, None] * x)
    # ||s||_K for mu = 1/theta: s = -mu K^-1 r.
    kr = _solve(factor, np.asarray(r, dtype=float))
    s2 = np.maximum(np.einsum("ij,ij->j", np.asarray(r, dtype=float), kr), 0.0) / theta ** 2
    mu = 1.0 / theta
    q = len(theta)
    bound = np.zeros(q)
    for i in range(q):
        cluster = np.abs(mu - mu[i]) <= CLUSTER * mu[i]
        res = np.sqrt(s2[cluster].sum())
        outside = mu[~cluster]
        gap = np.min(np.abs(outside - mu[i])) - res if outside.size else np.inf
        quad = res * res / gap if gap > 0 else np.inf
        bound[i] = min(res, quad) / mu[i]
    xa = np.abs(np.asarray(x, dtype=float))
    ka = np.abs(np.asarray(k_ld, dtype=float))
    spread = np.einsum("ij,ij->j", xa, ka @ xa) + theta * np.einsum("ij,ij->j", xa, np.abs(m_ld)[:, None] * xa)
    rounding = 4 * k_ld.shape[0] ** 0.5 * EPS_LD * spread / np.asarray(np.einsum("ij,ij->j", x, kx), dtype=float)
    return bound + rounding


def _ritz_mp(kr, mr, dps=34):
    """Eigenpairs of kr y = theta mr y (small, symmetric, mr positive definite) in mpmath,
    theta ascending, y mr-orthonormal; returned in long double."""
    import mpmath

    mpmath.mp.dps = dps
    q = kr.shape[0]
    K = mpmath.matrix([[mpmath.mpf(repr(float(kr[i, j]))) + mpmath.mpf(repr(float(kr[i, j] - np.longdouble(float(kr[i, j])))))
                        for j in range(q)] for i in range(q)])
    M = mpmath.matrix([[mpmath.mpf(repr(float(mr[i, j]))) + mpmath.mpf(repr(float(mr[i, j] - np.longdouble(float(mr[i, j])))))
                        for j in range(q)] for i in range(q)])
    L = mpmath.cholesky(M)
    Li = L ** -1
    C = Li * K * Li.T
    C = (C + C.T) / 2
    e, v = mpmath.eigsy(C)
    y = Li.T * v
    order = sorted(range(q), key=lambda i: e[i])
    theta = np.array([np.longdouble(mpmath.nstr(e[i], 30)) for i in order])
    ys = np.array([[np.longdouble(mpmath.nstr(y[r, i], 30)) for i in order] for r in range(q)])
    return theta, ys


def eigenvalues(k, m, count, refine=False):
    """The `count` lowest eigenvalues (ascending) with a relative error estimate for each.

    Returns dict: lam (list), err (list), refined (bool).
    """
    k = (k + k.T) / 2
    with_mass = int(np.count_nonzero(m > 0))
    count = min(count, with_mass)
    extra = min(with_mass, count + 10 if refine else count)
    mu, x, factor = _dense(k, m, extra)
    k_ld = k.astype(np.longdouble)
    m_ld = m.astype(np.longdouble)
    if not refine:
        # Rayleigh quotients in long double: their error is quadratic in the vectors'.
        x = x.astype(np.longdouble)
        kx = np.einsum("ij,ij->j", x, k_ld @ x)
        theta = kx / np.einsum("ij,ij->j", x, m_ld[:, None] * x)
        x = x / np.sqrt(kx)[None, :]
        err = _error_estimates(k_ld, m_ld, theta, x, factor)
        return {"lam": [float(t) for t in theta[:count]], "err": [float(e) for e in err[:count]], "refined": False}
    # One subspace step from the dense vectors, then Rayleigh-Ritz in extended precision.
    y = _solve(factor, m[:, None] * x).astype(np.longdouble)
    kr = y.T @ (k_ld @ y)
    mr = y.T @ (m_ld[:, None] * y)
    kr, mr = (kr + kr.T) / 2, (mr + mr.T) / 2
    theta, q = _ritz_mp(kr, mr)
    z = y @ q
    # K-normalise: z'Mz = 1 from the solve, so z'Kz = theta.
    z = z / np.sqrt(theta)[None, :]
    err = _error_estimates(k_ld, m_ld, theta, z, factor)
    lam = [float(t) for t in theta[:count]]
    lam_ld = [repr(t) for t in theta[:count]]
    return {"lam": lam, "lam_ld": lam_ld, "err": [float(e) for e in err[:count]], "refined": True,
            "dense": [float(v) for v in 1.0 / mu[:count]]}


def spectrum(k, m):
    """Every finite eigenvalue of the pencil, ascending, in double (dense): for judging count lines
    and intervals of models that are not oscillator decks, with the tolerance SPECTRUM_TOL."""
    k = (k + k.T) / 2
    with_mass = int(np.count_nonzero(m > 0))
    mu, _, _ = _dense(k, m, with_mass)
    mu = mu[mu > 0]
    return sorted(float(1.0 / v) for v in mu)


SPECTRUM_TOL = 1e-8  # relative: a double spectrum is not trusted to tell shifts closer than this
