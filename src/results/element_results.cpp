// Element results of a load case, a mode or the modal combination: every element's stress rows
// turned into its type's values, printed by group with the stress summary, or handed to the
// results file.
#include "results/element_results.hpp"

#include "common/beam_records.hpp"
#include "common/work_units.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "platform/io_error.hpp"
#include "results/element_modes.hpp"
#include "results/finite_check.hpp"
#include "results/modal_values.hpp"
#include "results/principal.hpp"
#include "results/result_stages.hpp"
#include "results/stres_run.hpp"
#include "results/stress_summary.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace klt {

namespace {

constexpr double pi_squared = 9.869604404;
constexpr int plane_points = 5;
constexpr std::string_view plane_point_labels[plane_points] = {" CEN", " L-I", " J-K", " I-J", " K-L"};
constexpr std::string_view corner_labels[4] = {"Nodo I", "Nodo J", "Nodo K", "Nodo L"};

enum ElementType : int { truss_type = 1, beam_type, membrane_type, plane_type, solid_type, shell_type, boundary_type };

// Report fields; "+ 0.0" keeps negative zeros out of the report.
std::string e12(double v) { return field_e(v + 0.0, 12, 4, 'D', true); }
std::string e13(double v) { return field_e(v + 0.0, 13, 4, 'D', true); }

// The points of a plane element that its mask selects and its rows hold: 0 CEN, 1 L-I, ... 4 K-L.
std::vector<int> selected_plane_points(const ElementStressData& e) {
    // The mask is read as five decimal digits, the leftmost for the centre: 10110 selects points
    // 0, 2 and 3. Each point owns four rows, so with 12 rows point 3 would need 16 and is dropped
    // even though its digit is set.
    std::vector<int> points;
    int divisor = 10000;
    for (int p = 0; p < plane_points; ++p, divisor /= 10)
        if ((e.stress_point_mask / divisor) % 10 != 0 && 4 * (p + 1) <= e.row_count) points.push_back(p);
    return points;
}

// A single row on a membrane or plane element cannot fill the four rows of a point, so such an
// element counts as having nothing to show.
bool prints_nothing(const ElementStressData& e) {
    return e.row_count == 0 || ((e.element_type == membrane_type || e.element_type == plane_type) && e.row_count == 1);
}

// One element's value blocks, back to back.
struct ElementValues {
    int block_size = 0;
    std::vector<double> values;
    int truss_count = 3;

    // A type unknown to `value_layout` keeps block size 0, which must not reach the division.
    int blocks() const { return block_size ? static_cast<int>(values.size()) / block_size : 0; }
    std::span<double> block(int k) { return std::span(values).subspan(static_cast<std::size_t>(k * block_size), block_size); }
    std::span<const double> block(int k) const {
        return std::span(values).subspan(static_cast<std::size_t>(k * block_size), block_size);
    }
};

// The layout of an element's blocks, all zero: what the combination pass fills from storage.
ElementValues value_layout(const ElementStressData& e) {
    // Mode passes and the combination pass both take their block count and sizes from here. They
    // must agree, since stored values are located purely by the order and size of the blocks.
    // Shells hold the centre and then the corners; beams hold end I, the stations and then end J.
    ElementValues v;
    int blocks = 1;
    switch (e.element_type) {
        case truss_type: v.block_size = 5; break;
        case boundary_type: v.block_size = 2; break;
        case membrane_type: case plane_type:
            v.block_size = 9;
            blocks = static_cast<int>(selected_plane_points(e).size());
            break;
        case solid_type: v.block_size = e.row_count == 12 ? 18 : 9; break;
        case shell_type:
            v.block_size = beam_block_size;
            blocks = 1 + e.corner_count;
            break;
        case beam_type:
            v.block_size = beam_block_size;
            blocks = 2 + e.station_or_corner_count();
            break;
        default: break;
    }
    v.values.assign(static_cast<std::size_t>(blocks * v.block_size), 0.0);
    return v;
}

// The two end nodes' six values for the current case or mode, in global axes.
std::array<double, 12> beam_node_values(StresRun& run, const BeamRecoveryTail& beam) {
    const bool mode = run.pass.current != 0 && run.analysis_code != 0;
    RecordFile& file = run.job.units[mode ? modal_results_unit : static_results_unit];
    // Modal records are filed by the running count of processed modes, while the spectral factor
    // is looked up by the mode's own number; the two differ once a mode has been skipped. Static
    // cases use the case number and are not scaled.
    const std::int64_t record_case = mode ? run.pass.processed : run.pass.current;
    const double factor = mode ? spectral_factor(run.modal, run.pass.current) : 1.0;
    std::array<double, 12> u{};
    for (int end = 0; end < 2; ++end) {
        const NodeValues v = read_node_record(file, end == 0 ? beam.node_i : beam.node_j, record_case, run.node_count);
        for (int k = 0; k < 6; ++k) u[static_cast<std::size_t>(6 * end + k)] = v[static_cast<std::size_t>(k)] * factor;
    }
    return u;
}

// The values of one element for the current static load case or mode.
ElementValues derive_values(StresRun& run, const ElementStressData& e, std::span<const double> solution) {
    const bool mode = run.analysis_code != 0;
    // Load set factors belong to static cases only; a mode passes an empty span on to the recovery
    // functions.
    const std::span<const double> factors =
        mode ? std::span<const double>{} : run.case_factors(run.pass.current).first(load_set_count);
    // The rows of nearly every element fit on the stack.
    const std::size_t row_room = static_cast<std::size_t>(std::max(e.row_count, 12));
    std::array<double, 64> local_rows{};
    std::vector<double> heap_rows(row_room > local_rows.size() ? row_room : 0, 0.0);
    const std::span<double> rows = heap_rows.empty() ? std::span<double>(local_rows).first(row_room)
                                                     : std::span<double>(heap_rows);
    recover_stress_rows(e, solution, factors, rows);

    ElementValues v = value_layout(e);
    switch (e.element_type) {
        case truss_type: {
            // The count tells the printing how many of the five values mean something; the two
            // buckling values exist only for a compressed bar outside a spectrum job.
            const auto t = truss_values(rows[0], e.truss, run.analysis_code == 3);
            std::copy(t.values.begin(), t.values.end(), v.values.begin());
            v.truss_count = t.count;
            break;
        }
        case boundary_type:
            v.values = {rows[0], rows[1]};
            break;
        case membrane_type: case plane_type: {
            int k = 0;
            for (int p : selected_plane_points(e)) {
                const double* s = rows.data() + 4 * p;
                const auto point = plane_point_values(s[0], s[1], s[2], s[3]);
                std::copy(point.begin(), point.end(), v.block(k++).begin());
            }
            break;
        }
        case solid_type: {
            // The buffer has room for both points of a 12-row solid. The principal values are
            // worked out in place, and then 9 or 18 values are kept to match the layout.
            std::vector<double> buffer(18, 0.0);
            std::copy_n(rows.begin(), e.row_count == 12 ? 12 : 6, buffer.begin());
            principal_stresses(buffer, e.row_count == 12 ? 12 : 6, e.face_code);
            std::copy_n(buffer.begin(), v.values.size(), v.values.begin());
            break;
        }
        case shell_type: {
            const auto centre = shell_point_values(std::span<const double, 6>(rows.data(), 6), e.thickness);
            std::copy(centre.begin(), centre.end(), v.block(0).begin());
            // Corner stresses are recovered from the solution separately, not from `rows`, which
            // holds the centre only. Each corner starts a full block apart, although just its
            // first six values are passed on.
            std::vector<double> corners(static_cast<std::size_t>(e.corner_count) * beam_block_size, 0.0);
            recover_shell_corners(e, solution, factors, corners);
            for (int k = 0; k < e.corner_count; ++k) {
                const auto point = shell_point_values(
                    std::span<const double, 6>(corners.data() + static_cast<std::size_t>(k) * beam_block_size, 6),
                    e.thickness);
                std::copy(point.begin(), point.end(), v.block(k + 1).begin());
            }
            break;
        }
        case beam_type: {
            const int last = v.blocks() - 1;
            // Six forces go to the start of the first and last blocks; the displacement and
            // pressure parts keep the zeros from the layout.
            if (!e.beam) {  // a BEAM record: end forces only
                std::copy_n(rows.begin(), 6, v.block(0).begin());
                std::copy_n(rows.begin() + 6, 6, v.block(last).begin());
                break;
            }
            // The end displacements come from the node result file rather than from `solution`, so
            // the node values of this case or mode must already have been written.
            const auto u = beam_node_values(run, *e.beam);
            const auto sections = recover_beam_sections(*e.beam, std::span<const double, 12>(rows.data(), 12), u, factors);
            std::copy(sections.end_i.begin(), sections.end_i.end(), v.block(0).begin());
            for (std::size_t k = 0; k < sections.stations.size(); ++k)
                std::copy(sections.stations[k].begin(), sections.stations[k].end(), v.block(static_cast<int>(k) + 1).begin());
            std::copy(sections.end_j.begin(), sections.end_j.end(), v.block(last).begin());
            break;
        }
        default: break;
    }
    return v;
}

// The values the stress summary tracks for one element (plane: per point, see print_plane).
std::vector<double> tracked_values(const ElementStressData& e, const ElementValues& v) {
    switch (e.element_type) {
        case truss_type: return v.values;
        case beam_type: {
            std::vector<double> t(v.values.begin(), v.values.begin() + 6);
            const auto j = v.block(v.blocks() - 1);
            t.insert(t.end(), j.begin(), j.begin() + 6);
            return t;
        }
        case solid_type: return {v.values.begin(), v.values.begin() + 9};
        case shell_type: return {v.values.begin() + 6, v.values.begin() + 18};
        default: return {};
    }
}

std::string element_line(int element, int material) {
    const std::string dots(20, '.');
    ReportLine line;
    line << dots << "  Elemento" << field_i(element, 6) << "  -  " << "Materiale" << field_i(material, 6) << "  "
         << dots;
    return line.text();
}

void blank(Listing& listing, int style = style_black) { listing.list_line(std::string_view{}, 1, style); }

void print_six(Listing& listing, std::string_view prefix, std::span<const double> values) {
    ReportLine line;
    line << prefix;
    // Needs at least six values in the span; any beyond the sixth are ignored.
    for (double x : values.first(6)) line << e12(x);
    listing.list_line(line, 0, style_black);
}

void print_truss(Listing& listing, int element, int material, const ElementValues& v) {
    ReportLine line;
    line << field_i(element, 5) << field_i(material, 4);
    // Prints three columns, or five when the buckling values apply, so the last two headings can
    // stand over blanks.
    for (int k = 0; k < v.truss_count; ++k) line << e12(v.values[static_cast<std::size_t>(k)]);
    listing.list_line(line, 0, style_black);
}

void print_boundary(Listing& listing, int element, const ElementValues& v) {
    ReportLine line;
    line << field_i(element, 5) << field_e(v.values[0] + 0.0, 15, 4, 'D', true)
         << field_e(v.values[1] + 0.0, 15, 4, 'D', true);
    listing.list_line(line, 0, style_black);
}

void print_plane(Listing& listing, int element, int material, const ElementStressData& e, const ElementValues& v,
                 StressEnvelope* envelope) {
    // Blocks are packed without gaps while `p` is the point's fixed number. With points 0, 2 and 3
    // selected, point 3 is block 2 but still takes its label from index 3.
    int k = 0;
    for (int p : selected_plane_points(e)) {
        const auto s = v.block(k++);
        blank(listing);
        ReportLine first;
        first << field_i(element, 5) << plane_point_labels[p];
        for (int i = 0; i < 4; ++i) first << e13(s[static_cast<std::size_t>(i)]);
        first << field_f(s[4] + 0.0, 13, 4);
        listing.list_line(first, 0, style_black);
        ReportLine second;
        second << field_i(material, 5);
        for (int i = 5; i < 9; ++i) second << e13(s[static_cast<std::size_t>(i)]);
        listing.list_line(second, 0, style_black);
        // The envelope sees each point separately, which is why the caller does not update it
        // again for these types.
        if (envelope) envelope->update(s, element, material);
    }
}

void print_solid_point(Listing& listing, std::string_view first_prefix, std::string_view second_prefix,
                       std::span<const double> s) {
    ReportLine first;
    first << first_prefix;
    for (int i = 0; i < 5; ++i) first << e13(s[static_cast<std::size_t>(i)]);
    listing.list_line(first, 0, style_black);
    ReportLine second;
    second << second_prefix;
    for (int i = 5; i < 9; ++i) second << field_e(s[static_cast<std::size_t>(i)] + 0.0, 13, 4, 'D');
    listing.list_line(second, 0, style_black);
}

void print_solid(Listing& listing, int element, int material, const ElementStressData& e, const ElementValues& v) {
    blank(listing);
    print_solid_point(listing, field_i(element, 5) + "0 ", field_i(material, 5), std::span(v.values).first(9));
    // A solid with one point stops here. With 12 rows there are 18 values, and the second nine are
    // printed under the face code.
    if (v.values.size() < 18) return;
    blank(listing);
    print_solid_point(listing, field_x(5) + field_i(e.face_code, 1) + " ", field_x(5), std::span(v.values).subspan(9, 9));
}

void print_shell(Listing& listing, int element, int material, const ElementValues& v) {
    // Five lines are about to follow: a blank, the element line and the three rows of the centre.
    // Each corner later asks for four, its blank and three rows.
    listing.page_check(5);
    blank(listing, style_dark_blue);
    listing.list_line(element_line(element, material), 0, style_dark_blue);
    for (int k = 0; k < v.blocks(); ++k) {
        const auto b = v.block(k);
        if (k > 0) {
            listing.page_check(4);
            blank(listing);
        }
        print_six(listing, field_x(6), b.first(6));
        // Block 0 is the centre, so corner labels are shifted by one: block 1 is "Nodo I".
        print_six(listing, k == 0 ? std::string_view("Centro") : corner_labels[k - 1], b.subspan(6, 6));
        print_six(listing, field_x(6), b.subspan(12, 6));
    }
}

void print_beam(StresRun& run, int element, int material, const ElementStressData& e, const ElementValues& v) {
    Listing& listing = run.job.listing;
    const int m = e.station_or_corner_count();
    const int last = v.blocks() - 1;
    if (m == 0) {
        blank(listing);
        listing.page_check(2);
        print_six(listing, field_i(element, 5), v.block(0));
        print_six(listing, field_i(material, 5), v.block(last));
    } else {
        blank(listing, style_dark_blue);
        // Covers the element line, the column heading and the m + 2 rows of the first table, m
        // stations plus two ends. With m = 3 that is 7 lines; the later tables lack the element
        // line and ask for m + 3.
        listing.page_check(m + 4);
        listing.list_line(element_line(element, material), 0, style_dark_blue);
        const std::initializer_list<std::string_view> tables[3] = {
            {"Norm. R1", "Taglio R2", "Taglio R3", "Tors. M1", "Fless. M2", "Fless. M3"},
            {"Spost-1", "Spost-2", "Spost-3", "Rotaz-11", "Rotaz-22", "Rotaz-33"},
            {"Press Pt2", "Press Pt3"}};
        const auto& x = e.beam->positions;
        for (int t = 0; t < 3; ++t) {
            if (t > 0) listing.page_check(m + 3);
            listing.list_line(heading_columns("  x/L", tables[t], 17, 12), 0, style_dark_blue);
            for (int k = 0; k <= last; ++k) {
                // The ends are set to exactly 0 and 1, and stations are divided by the position
                // entry at index m. Positions 1, 2, 3, 4 with m = 3 give 0.250, 0.500 and 0.750.
                const double at = k == 0 ? 0.0 : k == last ? 1.0 : x[static_cast<std::size_t>(k - 1)] / x[static_cast<std::size_t>(m)];
                // Each table shows one group of six from the 18 values of a section: forces,
                // displacements or pressures.
                print_six(listing, field_f(at, 5, 3), v.block(k).subspan(static_cast<std::size_t>(6 * t), 6));
            }
        }
    }
    std::array<double, 12> ends{};
    std::copy_n(v.block(0).begin(), 6, ends.begin());
    std::copy_n(v.block(last).begin(), 6, ends.begin() + 6);
    put_beam_end_forces(run, ends);
}

// A null `v` marks an element without values: the block then carries its type and an inactive
// flag, and the rest keeps its defaults.
ElementResultBlock result_block(const ElementStressData& e, const ElementValues* v) {
    ElementResultBlock b;
    b.element_type = e.element_type;
    b.active = v != nullptr;
    if (!v) return b;
    b.block_size = v->block_size;
    b.values = v->values;
    // Values beyond the valid count are cleared, so the results file gets zeros where the listing
    // would leave the columns out.
    if (e.element_type == truss_type) std::fill(b.values.begin() + v->truss_count, b.values.end(), 0.0);
    if (e.beam) {
        const int m = e.beam->station_count;
        b.station_positions.assign(e.beam->positions.begin(), e.beam->positions.begin() + m);
        // The station positions are closed with the flexible length, making the list one longer
        // than the station count.
        b.station_positions.push_back(e.beam->flexible_length);
    }
    b.corner_count = e.corner_count;
    return b;
}

// One walk over the element stress file: a static case, a mode, or the combination.
void walk_elements(StresRun& run, std::span<const double> solution, bool printing) {
    Job& job = run.job;
    Listing& listing = job.listing;
    RecordFile& file = job.units[work_unit::element_stress];
    const bool combination = run.pass.current == 0;
    // Either the listing or the results file receives the elements, not both.
    const bool report = printing && !run.results_wanted;
    // Each pass reads the file again from its first group, which is what gives all passes the same
    // element order.
    file.rewind();
    StressEnvelope envelope;
    const std::string pass = pass_name(run);
    ElementStressScratch scratch;
    ElementStressData e;
    for (int group = 1; group <= job.status.groups_done; ++group) {
        envelope.clear();
        const GroupHeader header = read_group_header(file);
        job.status.group_header = header;
        const int type = header[0];
        bool headed = false;
        for (int element = 1; element <= header[1]; ++element) {
            read_element_stress(file, type, run.equation_count, run.node_count, scratch, e);
            // Skipped elements must leave before `combine_element_modes`, in mode and combination
            // passes alike, or the storage places of the elements behind them would no longer
            // match.
            if (prints_nothing(e)) {
                if (run.results_wanted) put_element_result_block(run, result_block(e, nullptr));
                continue;
            }
            // In the combination nothing is derived from `solution`; the zero blocks only give the
            // sizes, and the next step fills them from the stored modes.
            ElementValues v = combination ? value_layout(e) : derive_values(run, e, solution);
            // Must run even for a mode that is not listed, because the combination later needs its
            // values. Outside a spectrum job it does nothing.
            for (int k = 0; k < v.blocks(); ++k) combine_element_modes(run, v.block(k));
            // Placed after the combination step so that combined values are checked as well, and
            // ahead of the listing and the results file.
            check_results_finite(listing, pass, v.values, "Elemento", element);
            if (combination && type == truss_type) v.truss_count = 3;
            // `printing` is not consulted here: the choice of modes to list affects the report
            // alone.
            if (run.results_wanted) {
                put_element_result_block(run, result_block(e, &v));
                continue;
            }
            if (!report) continue;
            // The heading waits for the first element that has something to show, so a group of
            // skipped elements gets none.
            if (!headed) {
                listing.page_check(0);
                listing.list_line(element_case_heading(run), 0, style_blue);
                listing.list_line(element_group_heading(header, group), 0, style_blue);
                blank(listing);
                for (const std::string& line : element_column_headings(type)) listing.list_line(line, 0, style_dark_blue);
                blank(listing);
                headed = true;
            }
            // Materials outside 1 to `summary_materials` are still printed but are kept out of the
            // envelope.
            const bool tracked = e.material >= 1 && e.material <= summary_materials;
            switch (type) {
                case truss_type: print_truss(listing, element, e.material, v); break;
                case beam_type: print_beam(run, element, e.material, e, v); break;
                case membrane_type: case plane_type:
                    print_plane(listing, element, e.material, e, v, tracked ? &envelope : nullptr);
                    break;
                case solid_type: print_solid(listing, element, e.material, e, v); break;
                case shell_type: print_shell(listing, element, e.material, v); break;
                case boundary_type: print_boundary(listing, element, v); break;
                default: break;
            }
            if (tracked && type != membrane_type && type != plane_type)
                envelope.update(tracked_values(e, v), element, e.material);
        }
        // The envelope was cleared at the start of the group, so the summary covers this group and
        // this pass only.
        if (report && run.options.on(stress_summary)) print_stress_summary(listing, envelope, type);
    }
}

std::string direction_suffix(const ModalDataBlock& modal) {
    // A single direction is shown with its three components, for example " - DIR.
    // (1.000,0.000,0.000)"; any other count gets the normalised label.
    if (modal.direction_count != 1) return "  ** VALORI NORMALIZZATI **";
    std::string text = " - DIR. (";
    for (int d = 0; d < 3; ++d) text += (d ? "," : "") + field_f(modal.direction[static_cast<std::size_t>(d)], 5, 3);
    return text + ")";
}

std::string trimmed(std::string text) {
    // For text made only of blanks the search returns npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

// `tail` holds the modulus, the area and the radius over length; stress is strain times modulus,
// and force is stress times area.
TrussValues truss_values(double strain, const std::array<double, 3>& tail, bool spectrum) {
    const auto [e, a, r_over_l] = tail;
    TrussValues t;
    t.values = {strain, strain * e, strain * e * a, 0.0, 0.0};
    // Spectrum values have no reliable sign, so the absolute strain is tested, which is never
    // below 0 and keeps the buckling values out.
    const double tested = spectrum ? std::abs(strain) : strain;
    if (tested < 0 && r_over_l > 0) {
        // Euler load over actual force; modulus and area cancel, leaving only the strain. A strain
        // of -0.001 with r/L = 0.01 gives about 0.987, below 1 and so past the buckling load, and
        // a slenderness of 100.
        t.values[3] = -(r_over_l * r_over_l) * pi_squared / tested;
        t.values[4] = 1.0 / r_over_l;
        t.count = 5;
    }
    return t;
}

void read_element_stress(RecordFile& file, int element_type, int equation_count, int node_count,
                         ElementStressScratch& scratch, ElementStressData& e) {
    const ElementStressRecord& record = scratch.record;
    // `scratch` and `e` belong to the caller so that a walk over many elements can reuse them. The
    // equation count is handed over as the limit for the record.
    read_stress_record(file, RecordLimits{.equation_count = equation_count}, scratch.bytes, scratch.record);
    const auto damaged = [&file](const char* what) {
        throw IoError(file.path().string(), file.unit(), "lettura record elemento", what);
    };
    // The layout must be checked before decoding, which takes the record to have the form of the
    // given element type.
    if (!stress_record_fits_type(element_type, record)) damaged("record non valido per il tipo di elemento");
    decode_element_stress(element_type, record, e);
    if (e.beam) {
        if (e.beam->node_i > node_count || e.beam->node_j > node_count) damaged("nodi della trave fuori misura");
        // Stations lie in a record of their own behind the beam's. It has to be consumed here, or
        // the next element would be read from it.
        if (e.beam->station_count > 0) decode_beam_stations(*e.beam, read_station_record(file));
    }
}

// Convenience form for a single element; it creates its own scratch and suits loops less well.
ElementStressData read_element_stress(RecordFile& file, int element_type, int equation_count, int node_count) {
    ElementStressScratch scratch;
    ElementStressData e;
    read_element_stress(file, element_type, equation_count, node_count, scratch, e);
    return e;
}

bool stress_record_fits_type(int element_type, const ElementStressRecord& record) {
    // An inactive record carries nothing to check and fits any type, even one the switch below
    // would reject.
    if (record.inactive()) return true;
    const std::size_t nd = static_cast<std::size_t>(record.nd());
    const int ns = record.stress_rows;
    const std::size_t nv = record.values.size();
    // Each stress row has one coefficient per degree of freedom and one per load set; what follows
    // these is the tail of the type. Two rows, 6 freedoms and 4 load sets, for instance, would
    // make 20 values.
    const std::size_t head = static_cast<std::size_t>(ns) * (nd + load_set_count);
    // A tail value that stands for an integer, truncated toward zero, in [low, high].
    const auto stored_int_in = [&](std::size_t at, int low, int high) {
        // A NaN fails both comparisons and is rejected. The index is not checked here, so callers
        // test the record size first and rely on `&&` stopping early.
        const double whole = std::trunc(record.values[at]);
        return whole >= low && whole <= high;
    };
    switch (element_type) {
        case truss_type: return ns == 1 && nv == head + 3;
        case beam_type: {
            if (ns != 12 || (nv != head && nv != head + beam_tail_size)) return false;
            // A beam without a tail is accepted as it is; with one, the tail must also decode.
            return nv == head || decode_beam_tail(std::span(record.values).subspan(head).first<beam_tail_size>());
        }
        case membrane_type: case plane_type:
            // One row marks an element without stress points; otherwise rows come in fours, up to
            // 20 for five points. The tail is the point mask, at most 11111.
            return (ns == 1 || (ns % 4 == 0 && ns <= 4 * plane_points)) && nv == head + 1 &&
                   stored_int_in(head, 0, 11111);
        case solid_type: return (ns == 6 || ns == 12) && nv == head + 1 && stored_int_in(head, 0, 6);
        case shell_type: return ns == 6 && nv == 30 * nd + 50 && stored_int_in(nv - 1, 3, 4);
        case boundary_type: return ns == 2 && nv == head;
        default: return false;
    }
}

std::string element_case_heading(const StresRun& run) {
    ReportLine h;
    if (run.analysis_code == 0) {
        h << "OUTPUT SFORZI - CONDIZIONE DI CARICO N." << field_i(run.pass.current, 4);
        return h.text();
    }
    // Mode 0 stands for the combination; real modes count from 1, hence the - 1 into the frequency
    // table.
    const int mode = run.pass.current;
    if (mode != 0) {
        h << "OUTPUT SFORZI - MODO N." << field_i(mode, 3) << " - (FREQ.="
          << field_f(run.modal.frequency[static_cast<std::size_t>(mode - 1)], 8, 2) << " HZ)";
    } else if (run.modal.rule >= 0) {
        h << "OUTPUT SFORZI - COMBIN. " << field_a(combination_rule_name(run.modal.rule), 8);
    } else {
        // A negative rule doubles as the duration in seconds: -10 prints "T= 10 SEC". It is
        // widened before the sign changes because the smallest int has no positive counterpart.
        h << "OUTPUT SFORZI - COMBIN. DBLSUM -  T=" << field_i(-std::int64_t{run.modal.rule}, 3) << " SEC";
    }
    // The rule name is padded to a fixed width, so trailing blanks are cut before the direction
    // suffix is attached.
    return trimmed(h.text()) + run.element_pass.heading_suffix;
}

std::string element_group_heading(const GroupHeader& header, int group) {
    static constexpr std::string_view formulations[3] = {"  Q4", "  Q6", " QM5"};
    static constexpr std::string_view kinds[3] = {"ELEMENTI ASSIALSIMMETRICI", "ELEMENTI PLANE STRAIN",
                                                  "ELEMENTI PLANE STRESS"};
    auto pick = [](std::span<const std::string_view> names, int word) {
        // A header word outside the table takes the nearest entry, so a damaged or unusual value
        // cannot index past the names.
        return names[static_cast<std::size_t>(std::clamp(word, 0, static_cast<int>(names.size()) - 1))];
    };
    ReportLine h;
    switch (header[0]) {
        case truss_type: h << "ELEMENTI TRUSS - GRUPPO"; break;
        case beam_type: h << "ELEMENTI BEAM - GRUPPO"; break;
        case membrane_type: h << "ELEMENTI MEMBRANALI" << pick(formulations, header[5]) << " - GRUPPO"; break;
        case plane_type: h << pick(kinds, header[4]) << pick(formulations, header[5]) << " - GRUPPO"; break;
        case solid_type: h << "ELEMENTI SOLIDI A 8-NODI - GRUPPO"; break;
        case shell_type: h << "ELEMENTI SHELL SOTTILI - GRUPPO"; break;
        case boundary_type: h << "ELEMENTI BOUNDARY - GRUPPO"; break;
        default: break;
    }
    h << field_i(group, 4);
    return h.text();
}

std::vector<std::string> element_column_headings(int element_type) {
    switch (element_type) {
        case truss_type:
            // Column ends must follow the print functions: a truss row starts with 5 + 4
            // characters, so its first 12-wide value ends at 21. Changing a field width there
            // means changing the numbers here.
            return {heading_columns(" Elem  Mat.", {"Deform.", "Sforzo", "Forza", "PE/P", "Lambda"}, 21, 12), "  No.   No."};
        case beam_type:
            return {heading_columns(" Elem", {"Assiale", "Taglio", "Taglio", "Torsione", "Flessione", "Flessione"}, 17, 12),
                    heading_columns(" Mat.", {"R1", "R2", "R3", "M1", "M2", "M3"}, 17, 12)};
        case membrane_type: case plane_type:
            return {heading_columns(" Elem Pos", {"S 1-1", "S 2-2", "S 3-3", "S 1-2", "Angolo"}, 22, 13),
                    heading_columns(" Mat.", {"S-Mis", "S-Max", "S-Min", "T-Max"}, 18, 13)};
        case solid_type:
            return {heading_columns(" Elem Pos", {"S-xx", "S-yy", "S-zz", "S-xy", "S-xz"}, 20, 13),
                    heading_columns(" Mat.", {"S-yz", "S-Max", "S-Min", "S-Mis"}, 18, 13)};
        case shell_type:
            return {heading_columns("AzioniInt-->", {"T-xx", "T-yy", "T-xy", "M-xx", "M-yy", "M-xy"}, 18, 12),
                    heading_columns("SforziSup-->", {"S-xx", "S-yy", "S-xy", "Smax", "Smin", "Smis"}, 18, 12),
                    heading_columns("SforziInf-->", {"S-xx", "S-yy", "S-xy", "Smax", "Smin", "Smis"}, 18, 12)};
        case boundary_type:
            return {heading_columns(" Elem", {"Forza", "Momento"}, 20, 15), "  No."};
        default: return {};
    }
}

void print_element_results(StresRun& run, std::span<const double> solution) {
    ElementPassState& state = run.element_pass;
    const bool spectrum = run.analysis_code == 3;
    const int mode = run.pass.current;
    bool printing = true;
    if (spectrum && mode != 0) {
        // The selector keeps a running position in the mode list, so modes must be offered in
        // ascending order and the position is renewed when they start over at 1.
        if (mode == 1 || !state.mode_list) state.mode_list.emplace(run.options.list(modal_element_results));
        printing = run.options.on(modal_element_results) && state.mode_list->select(mode);
        if (run.pass.processed == 1) {
            // Node records of the significant modes and of their combination come first in the
            // file. With 3 modes and 250 nodes they take 4 x 250 records, and the element values
            // start at 1001.
            state.pass_start = std::int64_t{run.significant_modes + 1} * run.node_count + 1;
            state.storage_pointer = state.pass_start;
            state.heading_suffix = direction_suffix(run.modal);
        }
    }
    walk_elements(run, solution, printing);
    if (!spectrum || mode == 0) return;

    // P can only be measured after the first walk, as the distance the pointer has moved. Later
    // modes continue from there without a reset.
    if (run.pass.processed == 1) state.records_per_pass = state.storage_pointer - state.pass_start;
    if (run.pass.processed != run.significant_modes) return;
    // After the last significant mode: the combination pass.
    run.pass.start();
    // Back to the first-pass places: `combine_element_modes` adds multiples of P to them to reach
    // the other modes.
    state.storage_pointer = state.pass_start;
    // The combined node values are filed as one more case behind the significant modes and need no
    // further scaling.
    if (run.options.on(combined_displacements) && run.results_wanted)
        put_node_values(run, run.job.units[modal_results_unit], run.significant_modes + 1, 1.0);
    if (!run.options.on(combined_element_results)) return;
    // The modes were headed as normalised; only the combination names the three directions.
    if (run.modal.direction_count == 3) state.heading_suffix = " - DIR. X+Y+Z";
    // The mode list does not apply to the combination, so printing is always on here.
    walk_elements(run, solution, true);
}

}  // namespace klt
