#!/usr/bin/env python3
"""Reads a Keltrano results file (<job>.RST), text form (/H) or binary form (/N).

As a program it prints every value it reads, one line per node, element or mode:

    python3 read_results.py frame_two_cases.RST
    python3 read_results.py --short-blocks KLTTAPE6      # interface modes /V and /Z

As a module:

    import read_results
    r = read_results.read("frame_two_cases.RST")
    r.displacements[case][node - 1]     # six values: ux, uy, uz, rx, ry, rz
    r.elements["cases"][case][element - 1].values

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
TRUSS, BEAM, BOUNDARY = 1, 2, 7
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

    @property
    def values(self):
        """The element's own values, when its type is known."""
        return self.data[0] if self.data else [0.0] * VALUES_PER_RECORD

    def beam_end_forces(self):
        """R1, R2, R3, M1, M2, M3 at end I, then at end J (local axes)."""
        stations = int(round(self.leading[0])) if self.leading else 0
        end_i = self.data[0][:6] if self.data else [0.0] * 6
        end_j = self.data[stations + 1][:6] if len(self.data) > stations + 1 else [0.0] * 6
        return end_i + end_j


@dataclass
class Results:
    header: Header
    displacements: list = field(default_factory=list)       # [case][node] -> 6 values
    eigenvalues: list = field(default_factory=list)         # mu = 1/omega^2, significant modes first
    mode_shapes: list = field(default_factory=list)         # [mode][node] -> 6 values
    modal_displacements: list = field(default_factory=list) # [mode][node] -> 6 values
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
        return ElementBlock(leading, [d or [0.0] * VALUES_PER_RECORD for d in data_records])

    def element_pass():
        return [element_block() for _ in range(elements)]

    def reaction_pass(nodes):
        flat = records.values(6 * len(nodes))
        return {node: flat[6 * k:6 * k + 6] for k, node in enumerate(nodes)}

    r.displacements = [node_values() for _ in range(nlc)]
    if code in (1, 3):
        r.eigenvalues = records.values(90)[:header.frequency_count]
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
    left = len(data) // records.size - records.next
    if left:
        raise ResultsFileError("%d records after the last section" % left)
    return r


def element_values(header, block):
    """What one element block holds, named by the element type when the job has one group."""
    kind = header.last_group_type if header.group_count == 1 else 0
    if kind == BEAM:
        return block.beam_end_forces()
    if kind == TRUSS:
        return block.values[:5]
    if kind == BOUNDARY:
        return block.values[:2]
    return [v for record in block.data for v in record]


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
    for m, mu in enumerate(r.eigenvalues, 1):
        line("eigenvalue mode %d" % m, [mu])
    for m, nodes in enumerate(r.mode_shapes, 1):
        for n, v in enumerate(nodes, 1):
            line("mode_shape mode %d node %d" % (m, n), v)
    for m, nodes in enumerate(r.modal_displacements, 1):
        for n, v in enumerate(nodes, 1):
            line("modal_displacement mode %d node %d" % (m, n), v)
    for n, v in enumerate(r.combined_displacements, 1):
        line("combined_displacement node %d" % n, v)
    for key, label in (("cases", "case"), ("modes", "mode")):
        for k, blocks in enumerate(r.elements.get(key, []), 1):
            for e, block in enumerate(blocks, 1):
                line("element %s %d element %d" % (label, k, e), element_values(h, block))
    for e, block in enumerate(r.elements.get("combined", []), 1):
        line("combined_element element %d" % e, element_values(h, block))
    for key, label in (("cases", "case"), ("modes", "mode")):
        for k, nodes in enumerate(r.reactions.get(key, []), 1):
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
