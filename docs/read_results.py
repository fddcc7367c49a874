#!/usr/bin/env python3
"""Reads a Keltrano results file (<job>.RST), text form (/H) or binary form (/N).

As a program it prints every value it reads, one line per node, element or mode:

    python3 read_results.py frame_two_cases.RST
    python3 read_results.py --short-blocks KLTTAPE6      # interface modes /V and /Z

As a module:

    import read_results
    r = read_results.read("frame_two_cases.RST")
    r.displacements[case][node - 1]     # six values: ux, uy, uz, rx, ry, rz
    r.eigenvalues[mode - 1]             # omega^2, as the report's "Autovalore"
    block = r.elements["cases"][case][element - 1]
    block.values                        # the first data record
    block.sections()                    # BEAMX: end I, stations, end J: (x, {"n": .., "m3": .., "u2": ..})
    block.points(read_results.SHELL)    # PLANE, SOLID, SHELL: (name, {"sxx": .., ...}) per point

Layout: docs/results-file.md. The file holds records of 18 values; each section takes as many
records as its values need, the last one padded. The counts that say how long each section is
come from the header.
"""

import math
import struct
import sys
from dataclasses import dataclass, field

VALUES_PER_RECORD = 18
TEXT_RECORD = 254
BINARY_RECORD = 72
BLOCK_RECORDS = 13
SHORT_BLOCK_RECORDS = 10
TRUSS, BEAM, MEMBRANE, PLANE, SOLID, SHELL, BOUNDARY = 1, 2, 3, 4, 5, 6, 7
# The values of each element type's data records, in file order.
TRUSS_VALUES = ("strain", "stress", "force", "pe_over_p", "slenderness")
BOUNDARY_VALUES = ("force", "moment")
BEAM_END_VALUES = ("r1", "r2", "r3", "m1", "m2", "m3")
# BEAMX, per end and station, flexible-part axes: internal forces, displacements, rotations, and the
# foundation pressures Beta2*u2 and Beta3*u3 per unit length; values 15-18 are zero.
BEAM_SECTION_VALUES = ("n", "v2", "v3", "t", "m2", "m3", "u1", "u2", "u3", "rot1", "rot2", "rot3", "p2", "p3")
# PLANE (membrane and plane types), per selected point: element or side axes, as the report.
PLANE_POINT_VALUES = ("s11", "s22", "s33", "s12", "angle", "s_mis", "s_max", "s_min", "t_max")
# SOLID: the centre in global axes, the face point in face axes.
SOLID_POINT_VALUES = ("sxx", "syy", "szz", "sxy", "sxz", "syz", "s_max", "s_min", "s_mis")
# SHELL, per point in element axes: forces and moments per unit width, then each face's stresses.
SHELL_POINT_VALUES = ("txx", "tyy", "txy", "mxx", "myy", "mxy",
                      "upper_sxx", "upper_syy", "upper_sxy", "upper_smax", "upper_smin", "upper_smis",
                      "lower_sxx", "lower_syy", "lower_sxy", "lower_smax", "lower_smin", "lower_smis")
SPECTRUM_ARRAYS = ("frequency", "damping",
                   "effective_mass_x", "effective_mass_y", "effective_mass_z", "effective_mass_d",
                   "participation_x", "participation_y", "participation_z", "participation_d",
                   "modal_coefficient_x", "modal_coefficient_y", "modal_coefficient_z", "modal_coefficient_d",
                   "spectral_displacement_x", "spectral_displacement_y", "spectral_displacement_z",
                   "spectral_displacement_d")
SPECTRUM_SUMMARY = ("convergence", "dx", "dy", "dz", "scale", "threshold",
                    "total_mass_x", "total_mass_y", "total_mass_z", "total_mass_d",
                    "mass_ratio_x", "mass_ratio_y", "mass_ratio_z", "mass_ratio_d",
                    "significant_mass_ratio_x", "significant_mass_ratio_y", "significant_mass_ratio_z",
                    "significant_mass_ratio_d")


class ResultsFileError(Exception):
    pass


@dataclass
class Header:
    title: str
    values: list            # the 28 header values as written first (16-bit)
    form: str               # "text" or "binary"
    node_count: int
    restrained_nodes: int
    element_count: int

    @property
    def last_group_type(self): return self.values[0]
    @property
    def group_count(self): return self.values[12]
    @property
    def analysis_code(self): return self.values[16]
    @property
    def significant_modes(self): return self.values[17]
    @property
    def frequency_count(self): return self.values[18]
    @property
    def load_case_count(self): return self.values[19]


@dataclass
class ElementBlock:
    leading: list           # the leading record's values (zeros when blank or left out)
    data: list              # the data records, each 18 values, blank records left out at the end
    short: bool = False     # the leading records were left out (interface modes /V and /Z)

    @property
    def values(self):
        """The element's own values, when its type is known."""
        return self.data[0] if self.data else [0.0] * VALUES_PER_RECORD

    def station_count(self):
        """Stations between the ends of a beam; without the leading record, every record between them."""
        if self.short:
            return max(len(self.data) - 2, 0)
        return int(round(self.leading[0])) if self.leading else 0

    def beam_end_forces(self):
        """R1, R2, R3, M1, M2, M3 at end I, then at end J (local axes)."""
        stations = self.station_count()
        end_i = self.data[0][:6] if self.data else [0.0] * 6
        end_j = self.data[stations + 1][:6] if len(self.data) > stations + 1 else [0.0] * 6
        return end_i + end_j

    def positions(self):
        """Distances of end I, the stations and end J from end I of the flexible length (length
        units); None where the file does not say (BEAM elements, and short blocks)."""
        m = self.station_count()
        if self.short or len(self.leading) < m + 2 or self.leading[m + 1] <= 0:
            return [None] * (m + 2)
        return [0.0] + list(self.leading[1:m + 2])

    def sections(self):
        """A BEAMX element's end I, stations and end J: (position, values by BEAM_SECTION_VALUES)."""
        m = self.station_count()
        records = self.data + [[0.0] * VALUES_PER_RECORD] * (m + 2 - len(self.data))
        return [(x, dict(zip(BEAM_SECTION_VALUES, record))) for x, record in zip(self.positions(), records)]

    def points(self, kind):
        """The stress points of a PLANE, SOLID or SHELL element: (name, values by name).

        PLANE: "point 1", "point 2", the first two points the element's stress point code selects
        (the file has room for two; zeros when fewer are selected). SOLID: "centre", "face" (zeros
        without a stress face). SHELL: "centre", then "corner 1" .. "corner n" (I, J, K, L)."""
        flat = [v for record in self.data for v in record] + [0.0] * (2 * VALUES_PER_RECORD)
        if kind in (MEMBRANE, PLANE):
            return [("point %d" % (k + 1), dict(zip(PLANE_POINT_VALUES, flat[9 * k:9 * k + 9]))) for k in range(2)]
        if kind == SOLID:
            return [(name, dict(zip(SOLID_POINT_VALUES, flat[9 * k:9 * k + 9])))
                    for k, name in enumerate(("centre", "face"))]
        if kind == SHELL:
            corners = len(self.data) - 1 if self.short else int(round(self.leading[0])) if self.leading else 0
            names = ["centre"] + ["corner %d" % c for c in range(1, corners + 1)]
            return [(name, dict(zip(SHELL_POINT_VALUES, flat[18 * k:18 * k + 18]))) for k, name in enumerate(names)]
        raise ValueError("element type %d has no stress points" % kind)


@dataclass
class Results:
    header: Header
    displacements: list = field(default_factory=list)       # [case][node] -> 6 values
    eigenvalues: list = field(default_factory=list)         # omega^2 of modes 1, 2, ... (the report's "Autovalore")
    mu: list = field(default_factory=list)                  # the file's 1/omega^2: significant modes first
    modes: list = field(default_factory=list)               # the numbers of the significant modes, in order
    mode_shapes: list = field(default_factory=list)         # [k][node] -> 6 values, k-th significant mode
    modal_displacements: list = field(default_factory=list) # [k][node] -> 6 values, k-th significant mode
    combined_displacements: list = field(default_factory=list)  # [node] -> 6 values
    elements: dict = field(default_factory=dict)            # "cases", "modes": [pass][element]; "combined": [element]
    reactions: dict = field(default_factory=dict)           # "nodes"; "cases", "modes": [pass]{node: 6}; "combined"
    spectrum: dict = field(default_factory=dict)            # SPECTRUM_ARRAYS and SPECTRUM_SUMMARY by name


class RecordReader:
    """Walks the records of the file in order, from record 3 on."""

    def __init__(self, data, form):
        self.data, self.form = data, form
        self.size = TEXT_RECORD if form == "text" else BINARY_RECORD
        self.next = 2  # 0-based: records 1 and 2 are the header

    def raw(self):
        start = self.next * self.size
        if start + self.size > len(self.data):
            raise ResultsFileError("the file ends at record %d" % (self.next + 1))
        self.next += 1
        return self.data[start:start + self.size]

    def record(self, kind=float):
        """One record's 18 values, or None for a blank record of the text form."""
        raw = self.raw()
        if self.form == "binary":
            return list(struct.unpack("<18f" if kind is float else "<18i", raw))
        text = raw[:TEXT_RECORD - 2].decode("ascii")
        if not text.strip():
            return None
        fields = text.rstrip().split(",")
        if len(fields) != VALUES_PER_RECORD:
            raise ResultsFileError("record %d holds %d fields" % (self.next, len(fields)))
        return [kind(f) for f in fields]

    def values(self, count, kind=float):
        """`count` values from as many records as they need."""
        out = []
        while len(out) < count:
            out.extend(self.record(kind) or [kind(0)] * VALUES_PER_RECORD)
        return out[:count]


def detect_form(data):
    if len(data) >= 2 * BINARY_RECORD and data[BINARY_RECORD:BINARY_RECORD + 2] == b"\x1a\x1a":
        return "binary"
    if len(data) >= 2 * TEXT_RECORD and data[TEXT_RECORD - 2:TEXT_RECORD] == b"\r\n":
        return "text"
    raise ResultsFileError("not a results file: no header in either form")


def read_header(data, form):
    if form == "text":
        title = data[:72].decode("latin-1")
        fields = data[TEXT_RECORD:2 * TEXT_RECORD - 2].decode("ascii").rstrip().split(",")
        numbers = [int(f) if f.strip().lstrip("-").isdigit() else -1 for f in fields]
        if len(numbers) != 29 or numbers[0] != 6682:
            raise ResultsFileError("header record 2 is not a results file header")
        values = numbers[1:]
        full = (values[10], values[14], values[20])
    else:
        title = data[:72].decode("latin-1")
        record = data[BINARY_RECORD:2 * BINARY_RECORD]
        values = list(struct.unpack("<28h", record[2:58]))
        full = tuple(struct.unpack("<i", record[2 + 2 * k:6 + 2 * k])[0] for k in (10, 14, 20))
    analysis_code, load_cases = values[16], values[19]
    rewritten = load_cases > 0 or analysis_code >= 2
    node_count, restrained, elements = full if rewritten else (values[10], 0, values[20])
    return Header(title.rstrip(), values, form, node_count, restrained, elements)


def read(path, short_blocks=False):
    with open(path, "rb") as f:
        data = f.read()
    form = detect_form(data)
    header = read_header(data, form)
    records = RecordReader(data, form)
    r = Results(header)
    nn, nlc, code = header.node_count, header.load_case_count, header.analysis_code
    modes = header.significant_modes
    elements = header.element_count

    def node_values():
        flat = records.values(6 * nn)
        return [flat[6 * n:6 * n + 6] for n in range(nn)]

    def element_block():
        leading = [0.0] * VALUES_PER_RECORD
        if not short_blocks:
            leading = records.record() or leading
            records.record()
        data_records = [records.record() for _ in range((SHORT_BLOCK_RECORDS if short_blocks
                                                        else BLOCK_RECORDS) - (0 if short_blocks else 2))]
        while data_records and (data_records[-1] is None or not any(data_records[-1])):
            data_records.pop()
        return ElementBlock(leading, [d or [0.0] * VALUES_PER_RECORD for d in data_records], short_blocks)

    def element_pass():
        return [element_block() for _ in range(elements)]

    def reaction_pass(nodes):
        flat = records.values(6 * len(nodes))
        return {node: flat[6 * k:6 * k + 6] for k, node in enumerate(nodes)}

    r.displacements = [node_values() for _ in range(nlc)]
    if code in (1, 3):
        r.mu = records.values(90)[:header.frequency_count]
        r.mode_shapes = [node_values() for _ in range(modes)]
    spectrum = code == 3 and modes > 0
    if spectrum:
        r.modal_displacements = [node_values() for _ in range(modes)]
    r.elements["cases"] = [element_pass() for _ in range(nlc)]
    if spectrum:
        r.elements["modes"] = [element_pass() for _ in range(modes)]
        r.combined_displacements = node_values()
        r.elements["combined"] = element_pass()
    if (nlc > 0 or spectrum) and header.restrained_nodes > 0:
        nodes = records.values(header.restrained_nodes, int)
        r.reactions["nodes"] = nodes
        r.reactions["cases"] = [reaction_pass(nodes) for _ in range(nlc)]
        if spectrum:
            r.reactions["modes"] = [reaction_pass(nodes) for _ in range(modes)]
            r.reactions["combined"] = reaction_pass(nodes)
    if spectrum:
        arrays = records.values(90 * len(SPECTRUM_ARRAYS))
        for k, name in enumerate(SPECTRUM_ARRAYS):
            r.spectrum[name] = arrays[90 * k:90 * k + header.frequency_count]
        r.spectrum.update(zip(SPECTRUM_SUMMARY, records.values(len(SPECTRUM_SUMMARY))))
    r.eigenvalues, r.modes = eigenvalues_in_mode_order(r)
    left = len(data) // records.size - records.next
    if left:
        raise ResultsFileError("%d records after the last section" % left)
    return r


def eigenvalues_in_mode_order(r):
    """omega^2 = 1/mu per mode, and the numbers of the significant modes. The file lists the
    significant modes first; in a spectrum job the frequencies it holds are negative for the modes
    that are not significant, which gives the order back. In a modal job every mode is significant."""
    significant = [True] * len(r.mu)
    frequencies = r.spectrum.get("frequency", [])
    if frequencies:
        significant = [math.copysign(1.0, f) > 0 for f in frequencies]
    order = [m for m in range(len(r.mu)) if significant[m]] + [m for m in range(len(r.mu)) if not significant[m]]
    omega2 = [0.0] * len(r.mu)
    for at, mode in enumerate(order):
        omega2[mode] = 1.0 / r.mu[at] if r.mu[at] != 0 else math.inf
    return omega2, [m + 1 for m in range(len(r.mu)) if significant[m]]


def element_lines(header, block):
    """What one element block holds, as (label suffix, values), named by the element type when the
    job has one group; with several groups the data records as they stand."""
    kind = header.last_group_type if header.group_count == 1 else 0
    if kind == BEAM:
        lines = [("", block.beam_end_forces())]
        sections = block.sections()
        if block.short:
            beamx = len(sections) > 2 or any(v for record in block.data for v in record[6:14])
        else:
            beamx = sections[-1][0] is not None  # a BEAM element's leading record holds no length
        if beamx:
            lines += [(" station %d" % k, [v[name] for name in BEAM_SECTION_VALUES])
                      for k, (_, v) in enumerate(sections)]
        return lines
    if kind == TRUSS:
        return [("", block.values[:5])]
    if kind == BOUNDARY:
        return [("", block.values[:2])]
    if kind in (MEMBRANE, PLANE, SOLID, SHELL):
        names = {MEMBRANE: PLANE_POINT_VALUES, PLANE: PLANE_POINT_VALUES, SOLID: SOLID_POINT_VALUES,
                 SHELL: SHELL_POINT_VALUES}[kind]
        return [(" " + name, [v[n] for n in names]) for name, v in block.points(kind)]
    return [("", [v for record in block.data for v in record])]


def number(v):
    return "%.7g" % v if math.isfinite(v) else str(v)


def print_results(r, out=sys.stdout):
    h = r.header
    def line(label, values):
        out.write("%s: %s\n" % (label, " ".join(number(v) for v in values)))
    out.write("title: %s\n" % h.title)
    out.write("form: %s\n" % h.form)
    out.write("nodes=%d load_cases=%d analysis_code=%d frequencies=%d significant_modes=%d elements=%d "
              "restrained_nodes=%d groups=%d\n" % (h.node_count, h.load_case_count, h.analysis_code,
                                                   h.frequency_count, h.significant_modes, h.element_count,
                                                   h.restrained_nodes, h.group_count))
    for c, nodes in enumerate(r.displacements, 1):
        for n, v in enumerate(nodes, 1):
            line("displacement case %d node %d" % (c, n), v)
    for m, omega2 in enumerate(r.eigenvalues, 1):
        line("eigenvalue mode %d" % m, [omega2])
    for m, nodes in zip(r.modes, r.mode_shapes):
        for n, v in enumerate(nodes, 1):
            line("mode_shape mode %d node %d" % (m, n), v)
    for m, nodes in zip(r.modes, r.modal_displacements):
        for n, v in enumerate(nodes, 1):
            line("modal_displacement mode %d node %d" % (m, n), v)
    for n, v in enumerate(r.combined_displacements, 1):
        line("combined_displacement node %d" % n, v)
    passes = []
    passes += [(blocks, "element case %d" % k) for k, blocks in enumerate(r.elements.get("cases", []), 1)]
    passes += [(blocks, "element mode %d" % m) for m, blocks in zip(r.modes, r.elements.get("modes", []))]
    if "combined" in r.elements:
        passes.append((r.elements["combined"], "combined_element"))
    for blocks, prefix in passes:
        for e, block in enumerate(blocks, 1):
            for suffix, values in element_lines(h, block):
                line("%s element %d%s" % (prefix, e, suffix), values)
    if h.last_group_type == BEAM and h.group_count == 1 and passes and passes[0][0]:
        for e, block in enumerate(passes[0][0], 1):
            positions = block.positions()
            if len(positions) > 2 and None not in positions:
                line("station_positions element %d" % e, positions)
    for key, label, numbers in (("cases", "case", range(1, len(r.reactions.get("cases", [])) + 1)),
                                ("modes", "mode", r.modes)):
        for k, nodes in zip(numbers, r.reactions.get(key, [])):
            for n, v in nodes.items():
                line("reaction %s %d node %d" % (label, k, n), v)
    for n, v in r.reactions.get("combined", {}).items():
        line("combined_reaction node %d" % n, v)
    for name in SPECTRUM_ARRAYS:
        for m, v in enumerate(r.spectrum.get(name, []), 1):
            line("%s mode %d" % (name, m), [v])
    for name in SPECTRUM_SUMMARY:
        if name in r.spectrum:
            line(name, [r.spectrum[name]])


def main(argv):
    args = [a for a in argv[1:] if a != "--short-blocks"]
    if len(args) != 1:
        sys.stderr.write("usage: read_results.py [--short-blocks] <job>.RST\n")
        return 2
    try:
        print_results(read(args[0], short_blocks="--short-blocks" in argv))
    except (OSError, ResultsFileError) as e:
        sys.stderr.write("read_results.py: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
