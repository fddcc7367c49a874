// Element stress recovery: the unpacked element stress record split into its parts, and the
// stress rows, shell corners and beam ends and stations of one load case or mode.
#include "results/stress_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstddef>
#include <string>

#include "common/work_units.hpp"
#include "job/solver_error.hpp"
#include "numeric/matrix.hpp"
#include "platform/io_error.hpp"

namespace klt {

namespace {

// Factor on the largest diagonal stiffness, which makes the springs of held freedoms outweigh
// every other term in solve_beam_releases.
constexpr double release_penalty = 1.0e10;
// One full block for each of the 12 end values, stored end value by end value.
constexpr int influence_per_station = beam_block_size * 12;
constexpr int loads_per_station = beam_block_size * load_set_count;

[[noreturn]] void short_record(std::size_t have, std::size_t need) {
    throw IoError("element stress file", work_unit::element_stress, "read",
                  "record of " + std::to_string(have) + " values where " + std::to_string(need) + " are needed");
}

// Reals that stand for counts and codes are truncated toward zero. The reader has checked their
// ranges; a value no int can hold reads as -1 rather than being converted.
int as_int(double v) {
    const double whole = std::trunc(v);
    // The range is tested on the double, since converting a value outside int is undefined. NaN
    // fails both comparisons and so gives -1 as well; -2.7 gives -2.
    return whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max() ? static_cast<int>(whole)
                                                                                              : -1;
}

// y = A x for a 12 x 12 matrix stored by columns.
std::array<double, 12> multiply12(const std::array<double, 144>& a, const std::array<double, 12>& x) {
    std::array<double, 12> y{};
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) y[i] += a[j * 12 + i] * x[j];
    return y;
}

void take_beam_tail(BeamRecoveryTail& b, std::span<const double> t) {
    // Needs at least beam_tail_size values; the one caller passes exactly that many.
    const auto tail = decode_beam_tail(t.first<beam_tail_size>());
    if (!tail) throw IoError("element stress file", work_unit::element_stress, "read", "beam tail values out of range");
    // Assigns the base part only, so members that BeamRecoveryTail adds keep their values.
    static_cast<BeamStressTail&>(b) = *tail;
}

}  // namespace

// A beam whose record had no tail counts 0 stations, like the element types that have neither
// stations nor corners.
int ElementStressData::station_or_corner_count() const {
    if (element_type == 2) return beam ? beam->station_count : 0;
    if (element_type == 6) return corner_count;
    return 0;
}

// Splits one record into recovery columns, load terms and a tail that depends on the element type.
// `location` and `values` must not point into `e`, whose arrays are emptied before the new values
// are copied.
void decode_element_stress(int element_type, int freedom_count, int row_count, int material,
                           std::span<const int> location, std::span<const double> values, ElementStressData& e) {
    // Everything back to its default; the arrays keep their room for the next element.
    ElementStressData fresh;
    fresh.location = std::move(e.location);
    fresh.recovery = std::move(e.recovery);
    fresh.load_terms = std::move(e.load_terms);
    fresh.corner_recovery = std::move(e.corner_recovery);
    // The moved vectors still hold the old element's values; clear drops these but keeps the
    // capacity.
    fresh.location.clear();
    fresh.recovery.clear();
    fresh.load_terms.clear();
    fresh.corner_recovery.clear();
    // Also drops the beam part of the element before, so its stations cannot be taken for those of
    // this one.
    e = std::move(fresh);
    e.element_type = element_type;
    e.freedom_count = freedom_count;
    e.row_count = row_count;
    e.material = material;
    e.location.assign(location.begin(), location.end());
    // An element without stress rows keeps its identification and location but needs no values,
    // and its tail is not read.
    if (row_count == 0) return;

    const std::size_t nd = freedom_count;
    const std::size_t ns = row_count;
    // ns x nd recovery values come first, then ns values for each load set. With 6 rows and 24
    // freedoms the load terms start at value 144.
    const std::size_t head = ns * nd + ns * load_set_count;
    std::size_t tail = 0;
    switch (element_type) {
        case 1: tail = 3; break;
        // The beam tail is optional: a shorter record is accepted and leaves `beam` unset, as long
        // as the recovery and load values are complete.
        case 2: tail = values.size() >= head + beam_tail_size ? beam_tail_size : 0; break;
        case 3: case 4: case 5: tail = 1; break;
        // Six rows at four corners for each freedom, then the thickness and the corner count: 24
        // freedoms give 578 values.
        case 6: tail = 24 * nd + 2; break;
        default: break;
    }
    // This one test keeps all the copies below inside the record. Values beyond the tail are
    // ignored.
    if (values.size() < head + tail) short_record(values.size(), head + tail);

    e.recovery.assign(values.begin(), values.begin() + ns * nd);
    e.load_terms.assign(values.begin() + ns * nd, values.begin() + head);
    const auto t = values.subspan(head, tail);
    switch (element_type) {
        case 1: std::copy_n(t.begin(), 3, e.truss.begin()); break;
        case 2:
            if (tail != 0) take_beam_tail(e.beam.emplace(), t);
            break;
        case 3: case 4: e.stress_point_mask = as_int(t[0]); break;
        case 5: e.face_code = as_int(t[0]); break;
        case 6:
            e.corner_recovery.assign(t.begin(), t.begin() + 24 * nd);
            e.thickness = t[24 * nd];
            e.corner_count = as_int(t[24 * nd + 1]);
            break;
        default: break;
    }
}

ElementStressData decode_element_stress(int element_type, int freedom_count, int row_count, int material,
                                        std::span<const int> location, std::span<const double> values) {
    ElementStressData e;
    decode_element_stress(element_type, freedom_count, row_count, material, location, values, e);
    return e;
}

// An inactive record is decoded as one with zero rows, whatever row count it stores, so its stress
// values are never looked at.
void decode_element_stress(int element_type, const ElementStressRecord& record, ElementStressData& e) {
    const int rows = record.inactive() ? 0 : record.stress_rows;
    decode_element_stress(element_type, record.nd(), rows, record.material, record.location, record.values, e);
}

ElementStressData decode_element_stress(int element_type, const ElementStressRecord& record) {
    ElementStressData e;
    decode_element_stress(element_type, record, e);
    return e;
}

// Fills the station part of a beam whose tail is already decoded, because station_count and
// flexible_length come from there.
void decode_beam_stations(BeamRecoveryTail& beam, std::span<const double> values) {
    if (values.size() < static_cast<std::size_t>(beam_station_record_size))
        short_record(values.size(), beam_station_record_size);
    // The record has room for max_beam_stations whatever the beam uses, so the three parts start
    // at fixed places.
    constexpr std::size_t influence_size = max_beam_stations * influence_per_station;
    constexpr std::size_t loads_size = max_beam_stations * loads_per_station;
    beam.influence.assign(values.begin(), values.begin() + influence_size);
    beam.station_loads.assign(values.begin() + influence_size, values.begin() + influence_size + loads_size);
    const auto x = values.subspan(influence_size + loads_size, max_beam_stations);
    beam.positions.fill(0);
    std::copy_n(x.begin(), beam.station_count, beam.positions.begin());
    // The beam's flexible length closes the list, so `positions` needs one entry more than there
    // are stations: with 3 stations, entries 0 to 2 are positions, entry 3 is the length and the
    // rest stay 0.
    beam.positions[beam.station_count] = beam.flexible_length;
}

// Sums load terms times case factors and recovery columns times displacements. `rows` needs room
// for row_count values, and `solution` must reach the highest equation number in the location
// list.
void recover_stress_rows(const ElementStressData& e, std::span<const double> solution,
                         std::span<const double> factors, std::span<double> rows) {
    const std::size_t ns = e.row_count;
    std::fill_n(rows.begin(), ns, 0.0);
    // A short factor list leaves the remaining load sets out, an empty one gives displacements
    // alone, and factors beyond load_set_count are ignored.
    for (std::size_t s = 0; s < factors.size() && s < load_set_count; ++s) {
        const double f = factors[s];
        const double* l = e.load_terms.data() + s * ns;
        for (std::size_t i = 0; i < ns; ++i) rows[i] += l[i] * f;
    }
    for (std::size_t j = 0; j < e.location.size(); ++j) {
        // Equation numbers count from 1; zero or less means the freedom has no equation and adds
        // nothing.
        if (e.location[j] <= 0) continue;
        const double u = solution[e.location[j] - 1];
        const double* col = e.recovery.data() + j * ns;
        for (std::size_t i = 0; i < ns; ++i) rows[i] += col[i] * u;
    }
}

// Gives each corner a block of beam_block_size values, of which only the first six are filled and
// the rest stay 0.
void recover_shell_corners(const ElementStressData& e, std::span<const double> solution,
                           std::span<const double> factors, std::span<double> blocks) {
    constexpr std::size_t rows = 6;
    constexpr std::size_t corners = 4;
    std::array<double, rows> loads{};
    // Steps through the load terms six at a time, so the element must have been decoded with six
    // stress rows.
    for (std::size_t s = 0; s < factors.size() && s < load_set_count; ++s)
        for (std::size_t r = 0; r < rows; ++r) loads[r] += e.load_terms[s * rows + r] * factors[s];

    const std::size_t n = e.corner_count;
    std::fill_n(blocks.begin(), n * beam_block_size, 0.0);
    // The load part has no corner index: each corner starts from the same six values, and only the
    // displacement part differs.
    for (std::size_t k = 0; k < n; ++k)
        std::copy(loads.begin(), loads.end(), blocks.begin() + k * beam_block_size);
    for (std::size_t j = 0; j < e.location.size(); ++j) {
        if (e.location[j] <= 0) continue;
        const double u = solution[e.location[j] - 1];
        const double* c = e.corner_recovery.data() + j * rows * corners;
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t r = 0; r < rows; ++r) blocks[k * beam_block_size + r] += c[r * corners + k] * u;
    }
}

std::array<double, 12> solve_beam_releases(const BeamRecoveryTail& beam, const std::array<double, 12>& d,
                                           const std::array<double, 12>& fixed_end_sum) {
    // A copy, because it is changed and then inverted in place while the beam's own stiffness must
    // survive for the next case.
    auto k = beam.node_stiffness;
    double largest = 0;
    // k[i * 13] is the diagonal of a 12 x 12 matrix.
    for (int i = 0; i < 12; ++i) largest = std::max(largest, k[i * 13]);
    const double penalty = release_penalty * largest;

    // A held freedom keeps its displacement through a stiff spring; a released one takes the
    // displacement at which its end force, fixed-end force included, is zero.
    std::array<double, 12> b = d;
    const int codes[2] = {beam.release_i, beam.release_j};
    for (int end = 0; end < 2; ++end) {
        int code = codes[end];
        // A release code is six decimal digits, the leading one for the first freedom of the end.
        // Code 100010 releases the first and fifth: p 0 and 4 at end I, 6 and 10 at end J.
        int divisor = 100000;
        for (int p = 6 * end; p < 6 * end + 6; ++p) {
            const int digit = code / divisor;
            code -= digit * divisor;
            divisor /= 10;
            if (digit == 0) {
                k[p * 13] *= penalty;
                // Uses the diagonal just enlarged, so the row reads K x = K d plus terms too small
                // to matter, and x comes out as d. Scaling after this line would lose the held
                // displacement.
                b[p] = k[p * 13] * b[p];
            } else {
                b[p] = -fixed_end_sum[p];
            }
        }
    }
    // Fails when the releases leave the beam free to move without resistance. On success k holds
    // the inverse, so the product below is the solution.
    if (invert_matrix(k, 12, 12) != 0) report_solver_error(beam_release_singular);
    return multiply12(k, b);
}

BeamSections recover_beam_sections(const BeamRecoveryTail& beam, std::span<const double, 12> rows,
                                   std::span<const double, 12> node_values, std::span<const double> factors) {
    // Node values to element axes, three at a time: d = diag(T, T, T, T) u.
    std::array<double, 12> d{};
    for (int b = 0; b < 4; ++b)
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) d[3 * b + r] += beam.axes[s * 3 + r] * node_values[3 * b + s];

    std::array<double, 12> fixed_end_sum{};
    for (std::size_t s = 0; s < factors.size() && s < load_set_count; ++s)
        for (int i = 0; i < 12; ++i) fixed_end_sum[i] += beam.fixed_end_forces[s * 12 + i] * factors[s];

    // Needs both the displacements in element axes and the fixed-end sum, and must run before the
    // end transform, which has to see the released displacements.
    if (beam.release_i + beam.release_j != 0) d = solve_beam_releases(beam, d, fixed_end_sum);
    const auto df = multiply12(beam.end_transform, d);

    BeamSections out;
    // The first six rows and transformed values belong to end I, the last six to end J; each end
    // block takes rows in 0 to 5 and transformed values in 6 to 11.
    for (int i = 0; i < 6; ++i) {
        out.end_i[i] = rows[i];
        out.end_i[6 + i] = df[i];
        out.end_j[i] = rows[6 + i];
        out.end_j[6 + i] = df[6 + i];
    }
    out.end_i[12] = beam.beta2 * df[1];
    out.end_i[13] = beam.beta3 * df[2];
    out.end_j[12] = beam.beta2 * df[7];
    out.end_j[13] = beam.beta3 * df[8];

    // Without a decoded station record the influence table is empty, and only the two ends are
    // returned.
    const std::size_t m = beam.influence.empty() ? 0 : beam.station_count;
    // The new blocks start at zero, which the sums below rely on.
    out.stations.resize(m);
    for (std::size_t k = 0; k < m; ++k) {
        auto& block = out.stations[k];
        const double* lt = beam.station_loads.data() + k * loads_per_station;
        for (std::size_t s = 0; s < factors.size() && s < load_set_count; ++s)
            for (int q = 0; q < beam_block_size; ++q) block[q] += lt[s * beam_block_size + q] * factors[s];
        const double* inf = beam.influence.data() + k * influence_per_station;
        for (int j = 0; j < 12; ++j)
            for (int q = 0; q < beam_block_size; ++q) block[q] += inf[j * beam_block_size + q] * out.end_i[j];
    }
    return out;
}

}  // namespace klt
