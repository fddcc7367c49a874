"""Job decks of the corpus models, each written card by card from its parameters.

A model's deck carries the marker line EIGEN_CARD where the EIGEN control card goes, so that one
model (one K and M) serves every EIGEN card variant.
"""

import math

EIGEN_CARD = "@EIGEN_CARD@"


def num(v):
    """A real as the shortest text that reads back to the same double."""
    if isinstance(v, int):
        return str(v)
    if float(v).is_integer() and abs(v) < 1e15:
        return str(int(v))
    return repr(float(v))


def card(*values):
    return " ".join(num(v) if not isinstance(v, str) else v for v in values)


def eigen_card(nfreq, nq=0, nbase=0, nitem=0, rtol=0.0, iprint=0):
    return card(nfreq, iprint, nq, nbase, nitem, rtol)


def with_eigen_card(model_deck, eigen):
    return model_deck.replace(EIGEN_CARD, eigen)


def set_iprint(deck, iprint):
    """The deck with the print code of its EIGEN control card replaced."""
    lines = deck.split("\n")
    for i, line in enumerate(lines):
        if line.strip() == "EIGEN":
            fields = lines[i + 1].replace(",", " ").split()
            while len(fields) < 6:
                fields.append("0")
            fields[1] = str(iprint)
            lines[i + 1] = " ".join(fields)
            break
    return "\n".join(lines)


def _tail(lines):
    lines += ["EIGEN", EIGEN_CARD, "STRES", "0", "END", ""]
    return "\n".join(lines)


# ---- Rows of oscillators along X: node i at (i, 0, 0), X free, the rest held.

def oscillator_row(springs, masses, bars, title="Oscillatori"):
    """BOUND springs along X, TRUSS bars (i, j, E*A/L), masses along X."""
    n = len(springs)
    groups = 2 if bars else 1
    out = ["INPUT", title, card(n, -groups, 0, 0, 1, 0, 0, 0)]
    out += [card(i, 0, 1, 1, 1, 1, 1, i, 0, 0, 0, 0) for i in range(1, n + 1)]
    out += ["BOUND", card(7, n, 0), "0 0 0 0 0 0 0 0"]
    out += [card(i, -1, 0, 0, 0, 1, 0, 0, 0, 0, float(k)) for i, k in enumerate(springs, 1)]
    if bars:
        out += ["TRUSS", card(1, len(bars), len(bars))]
        # E*A/L with A = 1: E = stiffness * L.
        out += [card(p, float(s) * abs(j - i), 0, 1, 0, 0, 0) for p, (i, j, s) in enumerate(bars, 1)]
        out += ["0 0 0 0 0 0 0 0"] * 4
        out += [card(p, i, j, p, 0, 0) for p, (i, j, s) in enumerate(bars, 1)]
    out += ["SOLVE"] + [card(i, 0, float(m), 0, 0, 0, 0, 0) for i, m in enumerate(masses, 1)]
    out += ["0 0 0 0 0 0 0 0"]
    return _tail(out)


def mass_chain(masses, stiffness):
    """A chain along X: node 1 held, bar r of stiffness[r] between nodes r and r + 1, mass r on node r + 1."""
    n = len(masses) + 1
    out = ["INPUT", "Catena di masse", card(n, -1, 0, 0, 1, 0, 0, 0)]
    out += [card(i, 1 if i == 1 else 0, 1, 1, 1, 1, 1, i - 1, 0, 0, 0, 0) for i in range(1, n + 1)]
    out += ["TRUSS", card(1, n - 1, n - 1)]
    out += [card(p, float(k), 0, 1, 0, 0, 0) for p, k in enumerate(stiffness, 1)]
    out += ["0 0 0 0 0 0 0 0"] * 4
    out += [card(p, p, p + 1, p, 0, 0) for p in range(1, n)]
    out += ["SOLVE"] + [card(i + 1, 0, float(m), 0, 0, 0, 0, 0) for i, m in enumerate(masses, 1)]
    out += ["0 0 0 0 0 0 0 0"]
    return _tail(out)


def plane_beam(spans, elements_per_span, end_fixed=(False, False), mass_per_length=0.5,
               e=2e8, inertia=1e-4, area=1e-2, tip_mass=0.0):
    """A continuous BEAM in the XZ plane: member mass on the translations, rotations massless.

    Supports at the span ends hold Z (and X at the first); an end with end_fixed also holds YY.
    Y, XX and ZZ are held everywhere.
    """
    nodes = [0.0]
    supports = {1}
    for length in spans:
        for k in range(1, elements_per_span + 1):
            nodes.append(nodes[-1] + length / elements_per_span)
        supports.add(len(nodes))
    n = len(nodes)
    out = ["INPUT", "Trave continua", card(n, 1, 0, 0, 1, 0, 0, 0)]
    for i, x in enumerate(nodes, 1):
        hx = 1 if i == 1 else 0
        hz = 1 if i in supports else 0
        hyy = 1 if (i == 1 and end_fixed[0]) or (i == n and end_fixed[1]) else 0
        if tip_mass and i == n:
            hz = 0
        out.append(card(i, hx, 1, hz, 1, hyy, 1, x, 0, 0, 0, 0))
    out += ["BEAM", card(2, n - 1, 1, 0, 1, 0), card(1, e, 0.3, 0, 0, -mass_per_length),
            card(1, 0, area, 0, 0, inertia, inertia, inertia)]
    out += ["0 0 0 0"] * 3
    out += [card(k, k, k + 1, -3, 1, 1) for k in range(1, n)]
    out += ["SOLVE"]
    if tip_mass:
        out.append(card(n, 0, tip_mass, 0, tip_mass, 0, 0, 0))
    out += ["0 0 0 0 0 0 0 0"]
    return _tail(out)


# ---- Realistic models.

class Nodes:
    """Node cards with their numbers, given in order."""

    def __init__(self):
        self.cards = []

    def add(self, codes, x, y, z):
        self.cards.append((codes, x, y, z))
        return len(self.cards)

    def lines(self):
        return [card(i, *codes, x, y, z, 0, 0) for i, (codes, x, y, z) in enumerate(self.cards, 1)]


def _beam_group(elements, materials, sections):
    """elements: (i, j, k, mat, sec); materials: (E, nu, rho); sections: (A, A2, A3, J, I2, I3)."""
    out = ["BEAM", card(2, len(elements), len(sections), 0, len(materials), 0)]
    out += [card(m, e, nu, 0, 0, rho) for m, (e, nu, rho) in enumerate(materials, 1)]
    out += [card(s, 0, *vals) for s, vals in enumerate(sections, 1)]
    out += ["0 0 0 0"] * 3
    out += [card(n, i, j, k, mat, sec) for n, (i, j, k, mat, sec) in enumerate(elements, 1)]
    return out


def _grid_quads(nx, ny, t):
    """Quadrilaterals of thickness t over a grid of nodes numbered along x first, nx + 1 a row."""
    return [(p, p + 1, p + nx + 2, p + nx + 1, t)
            for j in range(ny) for i in range(nx) for p in [j * (nx + 1) + i + 1]]


def _shell_group(elements, e, nu, rho, rotation_flag=1):
    """elements: (i, j, k, l, t)."""
    out = ["SHELL", card(6, len(elements), 1, 1, rotation_flag, 0, 0, 0), card(1, 1, 0, rho, 0),
           card(0, e, 0, nu, 0, 0, 0)]
    out += ["0 0 0 0 0 0 0 0"] * 5
    out += [card(n, i, j, k, l, 1, t, 0, 0, 1) for n, (i, j, k, l, t) in enumerate(elements, 1)]
    return out


def building(bays_x, bays_y, storeys, bay=5.0, storey=3.2, mesh=2, wall=True, renumber=False,
             slab_t=0.22, wall_t=0.25, column=0.4, e=3e7, rho=2.5):
    """A building: SHELL slabs, a SHELL wall along X at y = 0 in the first bay, BEAM columns at the
    grid lines, each floor's slab tied along X, Y and about Z to a master at its centre.

    kN, m, t. The slabs' own mass reaches the masters through the ties; their Z stays on the slab
    nodes, and the slab rotations about X and Y carry no mass.
    """
    nx, ny = bays_x * mesh, bays_y * mesh
    h = bay / mesh
    nodes = Nodes()
    grid = {}
    masters = {}
    wall_mid = {}
    cx, cy = bays_x * bay / 2, bays_y * bay / 2
    for level in range(storeys + 1):
        if level > 0:
            masters[level] = nodes.add((0, 0, 1, 1, 1, 0), cx, cy, level * storey)
            if wall:
                for i in range(mesh + 1):
                    wall_mid[(level, i)] = nodes.add((0, 0, 0, 0, 0, 0), i * h, 0.0, (level - 0.5) * storey)
        for j in range(ny + 1):
            for i in range(nx + 1):
                if level == 0:
                    codes = (1, 1, 1, 1, 1, 1)
                else:
                    m = masters[level]
                    codes = (m, m, 0, 0, 0, m)
                grid[(level, i, j)] = nodes.add(codes, i * h, j * h, level * storey)
    count = len(nodes.cards)
    out = ["INPUT", "Edificio con solai rigidi", card(count, 3 if wall else 2, 0, 1 if renumber else 0, 1, 0, 0, 0)]
    out += nodes.lines()
    columns = []
    for level in range(1, storeys + 1):
        for j in range(0, ny + 1, mesh):
            for i in range(0, nx + 1, mesh):
                columns.append((grid[(level - 1, i, j)], grid[(level, i, j)], -1, 1, 1))
    a = column * column
    out += _beam_group(columns, [(e, 0.2, rho)], [(a, a * 5 / 6, a * 5 / 6, 0.141 * column ** 4,
                                                  column ** 4 / 12, column ** 4 / 12)])
    slabs = []
    for level in range(1, storeys + 1):
        for j in range(ny):
            for i in range(nx):
                slabs.append((grid[(level, i, j)], grid[(level, i + 1, j)], grid[(level, i + 1, j + 1)],
                              grid[(level, i, j + 1)], slab_t))
    out += _shell_group(slabs, e, 0.2, rho)
    if wall:
        panels = []
        for level in range(1, storeys + 1):
            for i in range(mesh):
                below = [grid[(level - 1, i, 0)], grid[(level - 1, i + 1, 0)]]
                mid = [wall_mid[(level, i)], wall_mid[(level, i + 1)]]
                top = [grid[(level, i, 0)], grid[(level, i + 1, 0)]]
                panels.append((below[0], below[1], mid[1], mid[0], wall_t))
                panels.append((mid[0], mid[1], top[1], top[0], wall_t))
        out += _shell_group(panels, e, 0.2, rho)
    out += ["SOLVE"]
    # Finishes and live load on each master, with the rotary inertia of a uniform slab.
    lx, ly = bays_x * bay, bays_y * bay
    for level in range(1, storeys + 1):
        mass = 0.3 * lx * ly
        out.append(card(masters[level], 0, mass, mass, 0, 0, 0, round(mass * (lx * lx + ly * ly) / 12, 3)))
    out += ["0 0 0 0 0 0 0 0"]
    return _tail(out)


def frame3d(bays_x, bays_y, storeys, bay=6.0, storey=3.5, numbering="level", renumber=False,
            e=2.1e8, rho=7.85, floor_mass=2.0):
    """A 3D BEAM frame: columns and beams of steel sections, member mass and nodal masses at the
    beam-column joints (X, Y, Z). numbering "level" numbers the nodes floor by floor (a narrow
    band); "column" numbers them up each column line (a wide band), for the renumbering option."""
    px, py = bays_x + 1, bays_y + 1
    nodes = Nodes()
    index = {}
    order = []
    if numbering == "level":
        order = [(i, j, k) for k in range(storeys + 1) for j in range(py) for i in range(px)]
    else:
        order = [(i, j, k) for j in range(py) for i in range(px) for k in range(storeys + 1)]
    for (i, j, k) in order:
        codes = (1, 1, 1, 1, 1, 1) if k == 0 else (0, 0, 0, 0, 0, 0)
        index[(i, j, k)] = nodes.add(codes, i * bay, j * bay * 0.8, k * storey)
    out = ["INPUT", "Telaio spaziale", card(len(order), 1, 0, 1 if renumber else 0, 1, 0, 0, 0)] + nodes.lines()
    elements = []
    for k in range(1, storeys + 1):
        for j in range(py):
            for i in range(px):
                elements.append((index[(i, j, k - 1)], index[(i, j, k)], -1, 1, 1))
        for j in range(py):
            for i in range(bays_x):
                elements.append((index[(i, j, k)], index[(i + 1, j, k)], -3, 1, 2))
        for j in range(bays_y):
            for i in range(px):
                elements.append((index[(i, j, k)], index[(i, j + 1, k)], -3, 1, 2))
    # HEB 300 columns, IPE 400 beams (m, kN).
    sections = [(1.49e-2, 3.3e-3, 1.0e-2, 1.85e-6, 8.56e-5, 2.52e-4),
                (8.45e-3, 4.3e-3, 5.4e-3, 5.1e-7, 1.32e-5, 2.31e-4)]
    out += _beam_group(elements, [(e, 0.3, rho)], sections)
    out += ["SOLVE"]
    for (i, j, k), n in index.items():
        if k > 0:
            out.append(card(n, 0, floor_mass, floor_mass, floor_mass, 0, 0, 0))
    out += ["0 0 0 0 0 0 0 0"]
    return _tail(out)


def shell_plate(n, side=6.0, t=0.2, e=3e7, rho=2.5, support="edges"):
    """A square SHELL plate in the XY plane, n x n quadrilaterals; its edges held along Z (simply
    supported) or held on all freedoms (clamped); X and Y of one corner node and Y of another hold
    the membrane, ZZ held everywhere."""
    nodes = Nodes()
    for j in range(n + 1):
        for i in range(n + 1):
            edge = i in (0, n) or j in (0, n)
            if support == "clamped" and edge:
                codes = (1, 1, 1, 1, 1, 1)
            else:
                codes = [0, 0, 1 if edge else 0, 0, 0, 1]
                if (i, j) == (0, 0):
                    codes[0] = codes[1] = 1
                if (i, j) == (n, 0):
                    codes[1] = 1
                codes = tuple(codes)
            nodes.add(codes, side * i / n, side * j / n, 0.0)
    out = ["INPUT", "Piastra quadrata", card(len(nodes.cards), 1, 0, 0, 1, 0, 0, 0)] + nodes.lines()
    out += _shell_group(_grid_quads(n, n, t), e, 0.2, rho, rotation_flag=0)
    out += ["SOLVE", "0 0 0 0 0 0 0 0"]
    return _tail(out)


def barrel_roof(n_arc, n_len, radius=8.0, angle=80.0, length=16.0, t=0.1, e=3e7, rho=2.5):
    """A cylindrical SHELL roof along Y: its curved edges (y = 0 and y = length) held along X and Z,
    its straight edges free; the rotation flag holds the rotations about the normals."""
    nodes = Nodes()
    for j in range(n_len + 1):
        for i in range(n_arc + 1):
            phi = math.radians(-angle / 2 + angle * i / n_arc)
            x, z = radius * math.sin(phi), radius * math.cos(phi)
            end = j in (0, n_len)
            codes = (1, 1 if (j == 0 and i == 0) else 0, 1, 0, 0, 0) if end else (0, 0, 0, 0, 0, 0)
            nodes.add(codes, round(x, 6), length * j / n_len, round(z, 6))
    out = ["INPUT", "Copertura cilindrica", card(len(nodes.cards), 1, 0, 0, 1, 0, 0, 0)] + nodes.lines()
    out += _shell_group(_grid_quads(n_arc, n_len, t), e, 0.2, rho, rotation_flag=1)
    out += ["SOLVE", "0 0 0 0 0 0 0 0"]
    return _tail(out)


def solid_block(nx, ny, nz, size=(2.0, 2.0, 6.0), e=3e7, nu=0.2, rho=2.5):
    """A block of nx x ny x nz bricks standing on its base (held), free elsewhere."""
    nodes = Nodes()
    idx = {}
    for k in range(nz + 1):
        for j in range(ny + 1):
            for i in range(nx + 1):
                codes = (1, 1, 1, 1, 1, 1) if k == 0 else (0, 0, 0, 1, 1, 1)
                idx[(i, j, k)] = nodes.add(codes, size[0] * i / nx, size[1] * j / ny, size[2] * k / nz)
    out = ["INPUT", "Blocco di brick", card(len(nodes.cards), -1, 0, 0, 1, 0, 0, 0)] + nodes.lines()
    out += ["SOLID", card(5, nx * ny * nz, 1, 1, 0, 0), card(1, 1, 0, rho, 0, 0, 0, 0),
            card(0, e, 0, 0, nu, 0, 0), "0 0 0 0 0 0"]
    out += ["0 0 0 0 0 0 0 0"] * 5
    n = 0
    for k in range(nz):
        for j in range(ny):
            for i in range(nx):
                n += 1
                b = [idx[(i, j, k)], idx[(i + 1, j, k)], idx[(i + 1, j + 1, k)], idx[(i, j + 1, k)]]
                t = [idx[(i, j, k + 1)], idx[(i + 1, j, k + 1)], idx[(i + 1, j + 1, k + 1)], idx[(i, j + 1, k + 1)]]
                out.append(card(n, *b, *t, 1, 0, 1))
    out += ["SOLVE", "0 0 0 0 0 0 0 0"]
    return _tail(out)


def _beamx_group(elements, e, rho, geometry, extended=None):
    """elements: (i, j, k, est); geometry: (type, d1, d2); extended: (Chi2, Chi3, Beta2, Beta3)."""
    next_ = 1 if extended else 0
    out = ["BEAMX", card(2, len(elements), 1, 0, 1, 0, next_, 0, 0, 0), card(1, e, 0.2, 0, 0, rho),
           card(1, *geometry, 0, 0, 0, 0)]
    if extended:
        out.append(card(1, *extended, 0, 0, 0, 0))
    out += ["0 0 0 0 0 0 0 0"] * 3
    out += [card(n, i, j, k, 1, 1, 1, 0, 0, est if extended else 0, 0, 0, 0)
            for n, (i, j, k, est) in enumerate(elements, 1)]
    return out


def beamx_grillage(n, bay=2.0, e=3e10, rho=2500, section=(1, 0.4, 0.6)):
    """An n x n grillage of BEAMX members in the XY plane, its edges held along Z; X, Y and ZZ held."""
    nodes = Nodes()
    for j in range(n + 1):
        for i in range(n + 1):
            edge = i in (0, n) or j in (0, n)
            nodes.add((1, 1, 1 if edge else 0, 0, 0, 1), i * bay, j * bay, 0.0)
    out = ["INPUT", "Graticcio BEAMX", card(len(nodes.cards), 1, 0, 0, 1, 0, 0, 0)] + nodes.lines()
    elements = []
    for j in range(n + 1):
        for i in range(n):
            p = j * (n + 1) + i + 1
            elements.append((p, p + 1, -3, 0))
    for j in range(n):
        for i in range(n + 1):
            p = j * (n + 1) + i + 1
            elements.append((p, p + n + 1, -3, 0))
    out += _beamx_group(elements, e, rho, section)
    out += ["SOLVE", "0 0 0 0 0 0 0 0"]
    return _tail(out)


def beamx_on_soil(elements, length=40.0, e=3e7, rho=2.5, width=1.2, depth=0.8, winkler=2e4,
                  columns=0, column_height=4.0):
    """A foundation beam along X on a Winkler soil (BEAMX, both bending planes on springs), with
    an optional row of BEAM columns standing on it carrying a heavy head mass each."""
    nodes = Nodes()
    for i in range(elements + 1):
        # X and the twist are held at the first node: the soil holds neither.
        nodes.add((1, 0, 0, 1, 0, 0) if i == 0 else (0, 0, 0, 0, 0, 0), length * i / elements, 0.0, 0.0)
    heads = []
    if columns:
        step = elements // (columns - 1) if columns > 1 else 0
        for c in range(columns):
            base = 1 + c * step
            heads.append((base, nodes.add((0, 0, 0, 0, 0, 0), length * (c * step) / elements, 0.0, column_height)))
    groups = 2 if columns else 1
    out = ["INPUT", "Trave di fondazione su suolo elastico", card(len(nodes.cards), groups, 0, 0, 1, 0, 0, 0)]
    out += nodes.lines()
    out += _beamx_group([(i, i + 1, -3, 1) for i in range(1, elements + 1)], e, rho, (1, width, depth),
                        extended=(0, 0, winkler * width, winkler * width))
    if columns:
        a = 0.16
        out += _beam_group([(b, h, -1, 1, 1) for b, h in heads], [(e, 0.2, rho)],
                           [(a, a * 5 / 6, a * 5 / 6, 3.6e-3, 2.13e-3, 2.13e-3)])
    out += ["SOLVE"]
    for _, h in heads:
        out.append(card(h, 0, 20, 20, 20, 0, 0, 0))
    out += ["0 0 0 0 0 0 0 0"]
    return _tail(out)


def two_storey_near_pair(split=3e-5):
    """Two storeys on four columns, 6 x 6 in plan, each floor rigid in its plane and tied to a master
    at its centre that carries its mass; the columns are a hair stiffer about one axis, so the two
    first sways lie `split` apart in omega^2."""
    nodes = Nodes()
    corners = [(0, 0), (6, 0), (6, 6), (0, 6)]
    for (x, y) in corners:
        nodes.add((1, 1, 1, 1, 1, 1), x, y, 0)
    masters = {}
    tops = {}
    for level in (1, 2):
        masters[level] = nodes.add((0, 0, 1, 1, 1, 0), 3, 3, 3 * level)
        m = masters[level]
        for c, (x, y) in enumerate(corners):
            tops[(level, c)] = nodes.add((m, m, 1, 1, 1, m), x, y, 3 * level)
    out = ["INPUT", "Edificio a due piani - coppia quasi doppia", card(len(nodes.cards), 1, 0, 0, 1, 0, 0, 0)]
    out += nodes.lines()
    inertia = 6.75e-4
    elements = []
    for level in (1, 2):
        for c in range(4):
            below = c + 1 if level == 1 else tops[(1, c)]
            elements.append((below, tops[(level, c)], -1, 1, 1))
    out += _beam_group(elements, [(3e7, 0.2, 0)], [(0.09, 0, 0, 1.14e-3, inertia, inertia * (1 + split))])
    out += ["SOLVE"]
    for level in (1, 2):
        out.append(card(masters[level], 0, 19, 19, 0, 0, 0, 114))
    out += ["0 0 0 0 0 0 0 0"]
    return _tail(out)
