// The response spectrum step at the end of EIGEN: spectrum card, report tables, modal data block.
#include "solver/spectrum_step.hpp"

#include "common/control_file.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "platform/io_error.hpp"
#include "platform/ui.hpp"
#include "solver/eigen_module.hpp"
#include "solver/finite_results.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klt {

namespace {

// The three files this step uses, as indices into job.units. Mode shapes come block by block from
// unit 3 and the node equation table from unit 8. Unit 9 is used twice: its mass records are read
// first, and the finished modal data block is written to it at the end.
enum Unit : int { shapes_unit = 3, control_unit = 8, results_unit = 9 };

// Indexed by card.kind, as are the letters below, so the card must have passed check_spectrum_card
// before either table is used. The accented letter is written as one byte, not as a two-byte UTF-8
// sequence.
constexpr std::string_view kind_words[] = {"Spostamento", "Velocit\xe0", "Accelerazione"};
constexpr char kind_letters[] = {'D', 'V', 'A'};

void skip(Listing& listing, int lines) { listing.list_line(std::string_view{}, lines, style_black); }

SpectrumCard read_spectrum_card(CardReader& cards) {
    SpectrumCard c;
    // The argument order is the field order on the card, so moving one changes the input format.
    // Nothing is checked here; run_spectrum_step calls check_spectrum_card before any of the
    // values is used.
    cards.next().read(c.kind, c.points, c.direction[0], c.direction[1], c.direction[2], c.scale, c.rule, c.threshold,
                      c.frequency_limit, c.d1, c.d2, c.d3);
    return c;
}

std::string padded(std::string_view text, int width) { return field_a(text, width); }

// Expects a checked card, because kind and rule index the word tables. The direction printed comes
// from the excitation, so the listing shows the normalised components and not those typed on the
// card.
void print_card(Listing& listing, const SpectrumCard& card, const Excitation& ex) {
    listing.list_line("ANALISI SPETTRO DI RISPOSTA", 0, style_blue);
    skip(listing, 2);
    listing.list_line("MODI SIGNIFICATIVI    (Y=Incluso; N=Non Incluso)", 0, style_dark_blue);
    ReportLine limit;
    if (card.frequency_limit > 0)
        limit << "Limite Frequenze:" << field_f(card.frequency_limit, 8, 0) << " Hz - Meff/Mtot >= "
              << field_f(card.threshold, 6, 4);
    else
        limit << "Limite Frequenze: Nessuno - Meff/Mtot >= " << field_f(card.threshold, 6, 4);
    listing.list_line(limit, 0, style_dark_blue);
    skip(listing, 2);

    const std::string_view source = card.points < 0 ? " - Unitario" : card.points == 0 ? " - Analitico" : " - Tabulare";
    listing.list_line("TIPO SPETTRO: " + std::string(kind_words[card.kind]) + padded(source, 16), 0, style_dark_blue);
    skip(listing, 2);

    std::string heading = std::string(8, ' ') + "Direzione di Eccitazione" + std::string(12, ' ') + "Fattore di Scala";
    // The component columns appear only for a single direction. With X, Y and Z together the
    // direction vector is zero, and a fixed phrase takes the place of the numbers.
    if (ex.direction_count == 1)
        for (std::string_view d : {"DX", "DY", "DZ"}) heading += std::string(10, ' ') + std::string(d);
    listing.list_line(heading, 0, style_dark_blue);
    skip(listing, 1);
    ReportLine values;
    if (ex.direction_count == 1)
        values << field_f(ex.direction[0], 12, 4) << field_f(ex.direction[1], 12, 4) << field_f(ex.direction[2], 12, 4)
               << field_x(12) << field_f(card.scale, 12, 4);
    else
        values << field_x(8) << "Contemporanea lungo  X,Y,Z" << field_x(12) << field_f(card.scale, 12, 4);
    listing.list_line(values, 0, style_black);
    skip(listing, 2);

    ReportLine rule;
    rule << "COMPOSIZIONE DEI MODI: ";
    // Codes 0 to 3 pick one of the four names. A negative code means the double sum and carries
    // the duration in its magnitude: -10 prints a duration of 10 sec.
    if (card.rule >= 0) {
        constexpr std::string_view names[] = {"**SRSS**", "**CQC**", "**Grouping (10%)**", "**NRL-Sum**"};
        rule << names[card.rule];
    } else {
        // Widened to 64 bits before the sign change, since negating the lowest int would overflow.
        rule << "**Double Sum**, con durata" << field_i(-std::int64_t{card.rule}, 4) << " sec";
    }
    listing.list_line(rule, 0, style_dark_blue);
    skip(listing, 2);

    // The sign of d3 chooses the damping law, and with it the meaning of d1 and d2. With d3 = -3
    // the line shows Lambda 3: modes up to three times the first frequency take d2, those above
    // take d1. Otherwise d1 is the constant part, and d2 and d3 are the stiffness and mass
    // proportional coefficients.
    ReportLine damping;
    if (card.d3 < 0)
        damping << "COEFF. DI SMORZAMENTO: CsiS =" << field_f(card.d1, 6, 4) << field_x(4) << "CsiV ="
                << field_f(card.d2, 6, 4) << field_x(4) << "Lambda=" << field_f(-card.d3, 9, 4);
    else
        damping << "COEFF. DI SMORZAMENTO: CsiC =" << field_f(card.d1, 6, 4) << field_x(4) << "Beta ="
                << field_e(card.d2, 12, 4, 'D') << field_x(4) << "Alfa =" << field_e(card.d3, 12, 4, 'D');
    listing.list_line(damping, 0, style_dark_blue);
    skip(listing, 1);
}

// One excitation direction's spectrum cards, read and printed; unit spectra have none.
DirectionSpectrum read_direction_spectrum(Job& job, const SpectrumCard& card, const Excitation& ex, int direction) {
    DirectionSpectrum s;
    // An empty spectrum is still returned, so the caller's list keeps one entry per excitation
    // direction.
    if (card.points < 0) return s;
    Listing& listing = job.listing;
    std::string title = "TABELLA SPETTRO (S" + std::string(1, kind_letters[card.kind]) + ")";
    // The axis letter is added only when the three directions are read in turn. For a single
    // excitation the index is 0 whatever way D points, so an X here would mislead.
    if (ex.direction_count == 3) title += " ** Dir. " + std::string(1, "XYZ"[direction]) + " **";
    skip(listing, 1);
    listing.list_line(title, 0, style_blue);
    skip(listing, 1);

    if (card.points == 0) {
        AnalyticSpectrum& a = s.analytic;
        job.cards.next().read(a.tb, a.tc, a.td, a.s_star, a.q_star, a.s_min);
        // Checked before the values are printed, so error 49 leaves the title in the listing
        // without a table under it.
        check_analytic_spectrum(a);
        std::string columns;
        for (std::string_view label : {"TB", "TC", "TD", "S*", "Q*"}) columns += std::string(10, ' ') + std::string(label);
        listing.list_line(columns + std::string(8, ' ') + "Smin", 0, style_dark_blue);
        ReportLine line;
        for (double v : {a.tb, a.tc, a.td, a.s_star, a.q_star, a.s_min}) line << field_e(v, 12, 4, 'D');
        listing.list_line(line, 0, style_black);
        return s;
    }

    const int n = card.points;
    // Both arrays are sized for the largest table and are zero past the n points read, so n must
    // not exceed max_spectrum_points.
    s.periods.assign(max_spectrum_points, 0.0);
    s.values.assign(max_spectrum_points, 0.0);
    // Each card holds up to three period and value pairs. Seven points take three cards: points 1
    // to 3, 4 to 6, and 7 alone.
    for (int first = 0; first < n; first += 3) {
        auto card_line = job.cards.next();
        for (int p = first; p < std::min(n, first + 3); ++p) card_line.read(s.periods[p], s.values[p]);
    }
    // Only the n points read are passed on: the zeros behind them would count as periods below the
    // one before and raise error 48.
    check_spectrum_table(std::span(s.periods).first(n), std::span(s.values).first(n));
    const std::string column = "Punto" + std::string(7, ' ') + "Periodo" + std::string(6, ' ') + "Valore" + std::string(8, ' ');
    listing.list_line(column + column, 0, style_dark_blue);
    // The points run down two side-by-side columns, the left one longer when n is odd. Five points
    // give half = 3 and the rows 1 and 4, 2 and 5, then 3 alone.
    const int half = (n + 1) / 2;
    for (int l = 0; l < half; ++l) {
        ReportLine line;
        for (int p : {l, l + half}) {
            if (p >= n) break;
            line << field_i(p + 1, 5) << field_x(2) << field_e(s.periods[p], 12, 4, 'D') << field_e(s.values[p], 12, 4, 'D')
                 << field_x(8);
        }
        listing.list_line(line, 0, style_black);
    }
    return s;
}

// The mass sums over the blocks of the mode shape file and the mass diagonal records.
ModeMassSums mode_mass_sums(Job& job, const StoredModes& modes, std::span<const int> directions) {
    const ModuleStatusBlock& s = job.status;
    // Every stored mode counts here, even past max_modes, because the length of a shape record
    // depends on it. The caller applies the limit of 90 afterwards.
    const int nf = static_cast<int>(modes.mu.size());
    const auto neqb = static_cast<std::size_t>(s.block_size);
    RecordFile& shapes = job.units[shapes_unit];
    RecordFile& masses = job.units[results_unit];
    // Both files are read in step from their start: record b of each covers the same block of
    // equations.
    shapes.rewind();
    masses.rewind();
    ModeMassSums sums(nf);
    // One block of shapes, stored mode by mode with neqb values each, which is why neqb is passed
    // on as the leading dimension.
    std::vector<double> shape(neqb * static_cast<std::size_t>(nf)), mass(neqb);
    for (int b = 0; b < s.block_count; ++b) {
        read_real_record(shapes, shape, static_cast<std::int64_t>(shape.size()));
        read_real_record(masses, mass, static_cast<std::int64_t>(neqb));
        const std::size_t first = static_cast<std::size_t>(b) * neqb;
        // The last block may be only partly filled: with 250 equations in blocks of 100, block 2
        // starts at 200 and has 50 rows. The inner min keeps the unsigned difference from wrapping
        // round.
        const std::size_t rows = std::min(neqb, directions.size() - std::min(directions.size(), first));
        add_mode_masses(sums, shape, neqb, rows, mass, directions.subspan(first, rows), modes.mode_factors);
    }
    return sums;
}

std::vector<int> direction_table(Job& job) {
    const ModuleStatusBlock& s = job.status;
    RecordFile& control = job.units[control_unit];
    control.rewind();
    // The node equation table is the fifth record of the control file.
    control.skip_records(4);
    // The node count sizes the table: a record too short for it is a damaged file.
    if (s.node_count < 0 || control.next_record_length() < 12 * std::int64_t{s.node_count})
        throw IoError(control.path().string(), control.unit(), "lettura",
                      "record dei nodi incoerenti col numero di nodi");
    // Three 4-byte equation numbers per node, the same 12 bytes per node that the length check
    // counts: 100 nodes need a record of at least 1200 bytes.
    std::vector<std::int32_t> equations(3 * static_cast<std::size_t>(s.node_count));
    read_int_record(control, equations, static_cast<std::int64_t>(equations.size()));
    const std::vector<int> as_int(equations.begin(), equations.end());
    return equation_directions(as_int, s.node_count, s.equation_count);
}

void table_start(Listing& listing, std::string_view title, std::string_view columns) {
    skip(listing, 3);
    listing.page_check(5);
    listing.list_line(title, 0, style_dark_blue);
    listing.list_line(columns, 0, style_dark_blue);
    skip(listing, 1);
}

// Eight blanks and a five-letter heading make 13 characters, the width of the numbers printed
// below. Change one and the other must follow.
std::string direction_columns(std::string_view first) {
    std::string columns = std::string(16, ' ') + std::string(first);
    for (std::string_view d : {"Dir-X", "Dir-Y", "Dir-Z", "Dir-D"}) columns += std::string(8, ' ') + std::string(d);
    return columns;
}

// The start of a row is 20 characters wide: number, blank, flag, three blanks and a 13-character
// frequency. Modes are numbered from 1 in print and from 0 in the arrays.
ReportLine mode_row(const ModalDataBlock& b, int m) {
    ReportLine line;
    line << field_i(m + 1, 2) << " " << std::string(1, b.flags[m]) << field_x(3) << field_e(b.frequency[m], 13, 4, 'D');
    return line;
}

// The arrays are in the order X, Y, Z, D, which is also the order of the headings.
void add_values(ReportLine& line, const std::array<ModalDataBlock::ModeArray, 4>& arrays, int m) {
    for (const auto& a : arrays) line << field_e(a[m], 13, 4, 'D');
}

// The label must be 20 characters long, the width of a mode row up to its frequency, or the sums
// no longer stand under their columns.
void add_sums(Listing& listing, std::string_view label, const std::array<double, 4>& sums) {
    ReportLine line;
    line << label;
    for (double v : sums) line << field_e(v, 13, 4, 'D');
    listing.list_line(line, 0, style_black);
}

}  // namespace

// Prints from the block alone. The count nf must not exceed max_modes, the size of the block's
// arrays.
void print_spectrum_tables(Job& job, const ModalDataBlock& b, int nf) {
    Listing& listing = job.listing;
    table_start(listing, "Modo" + std::string(33, ' ') + "Masse Efficaci", direction_columns("Freq"));
    for (int m = 0; m < nf; ++m) {
        ReportLine line = mode_row(b, m);
        add_values(line, b.effective_mass, m);
        listing.list_line(line, 0, style_black);
    }
    skip(listing, 1);
    add_sums(listing, "Masse Applicate Mtot", b.total_mass);
    add_sums(listing, "Tot Masse Effic/Mtot", b.mass_ratio_sum);
    add_sums(listing, "Tot M EffSignif/Mtot", b.significant_ratio_sum);
    // This is a warning and not an error: the other tables are still printed, and
    // run_spectrum_step goes on to write the block.
    if (excitation_without_mass(b)) {
        // Masses only on rotations, or on directions the excitation does not reach.
        skip(listing, 1);
        listing.list_line(b.direction_count == 1 ? "ATTENZIONE! - Massa Applicata Nulla nella Direzione di Eccitazione"
                                                 : "ATTENZIONE! - Massa Applicata Nulla nelle Direzioni X, Y e Z",
                          0, style_red);
        listing.list_line("Nessun Modo Eccitato: Risultati Combinati Vuoti o Nulli", 0, style_red);
        job.ui.message_box("ATTENZIONE!", "Massa Applicata Nulla \nRisultati Combinati Vuoti", BoxIcon::warning,
                           BoxButtons::ok);
    }

    table_start(listing, "Modo" + std::string(27, ' ') + "Fattori di Partecipazione", direction_columns("Freq"));
    for (int m = 0; m < nf; ++m) {
        ReportLine line = mode_row(b, m);
        add_values(line, b.participation, m);
        listing.list_line(line, 0, style_black);
    }

    table_start(listing, "Modo" + std::string(34, ' ') + "Spostamenti Spettrali SD", direction_columns("Freq   Smorz"));
    for (int m = 0; m < nf; ++m) {
        ReportLine line = mode_row(b, m);
        // The extra 8 characters for the damping ratio match the longer heading passed to
        // direction_columns, so the four values stay aligned.
        line << field_x(3) << field_f(b.damping[m], 5, 3);
        add_values(line, b.spectral_displacement, m);
        listing.list_line(line, 0, style_black);
    }

    table_start(listing, "Modo" + std::string(30, ' ') + "Coefficienti Modali", direction_columns("Freq"));
    for (int m = 0; m < nf; ++m) {
        ReportLine line = mode_row(b, m);
        add_values(line, b.modal_coefficient, m);
        listing.list_line(line, 0, style_black);
    }
}

// Every value the tables print must be a finite number: the first mode holding one that is not
// stops the job.
void check_modal_data_finite(Listing& listing, const ModalDataBlock& b, int nf) {
    for (int m = 0; m < nf; ++m) {
        bool finite = std::isfinite(b.frequency[m]) && std::isfinite(b.damping[m]);
        for (const auto* group : {&b.effective_mass, &b.participation, &b.modal_coefficient, &b.spectral_displacement})
            for (const auto& a : *group) finite = finite && std::isfinite(a[m]);
        if (finite) continue;
        ReportLine what;
        what << "Valore Spettrale non Finito: Modo" << field_i(m + 1, 5);
        stop_on_non_finite(listing, what.text());
    }
    // first_non_finite gives the array's size when it finds nothing, so any other result marks a
    // bad sum.
    for (const auto* sums : {&b.total_mass, &b.mass_ratio_sum, &b.significant_ratio_sum})
        if (first_non_finite(*sums) != sums->size()) stop_on_non_finite(listing, "Somma delle Masse non Finita");
}

// The order of the steps follows the card deck: the spectrum card comes first, then the cards of
// each direction, so no read may be moved ahead of another.
void run_spectrum_step(Job& job, const StoredModes& modes) {
    Listing& listing = job.listing;
    listing.page_check(0);
    const SpectrumCard card = read_spectrum_card(job.cards);
    check_spectrum_card(card);
    const Excitation ex = excitation_of(card);
    print_card(listing, card, ex);

    // The block has room for 90 modes, so with 120 stored modes only the first 90 are analysed and
    // printed.
    const int nf = static_cast<int>(std::min<std::size_t>(modes.mu.size(), max_modes));
    const std::vector<int> directions = direction_table(job);
    const ModeMassSums sums = mode_mass_sums(job, modes, directions);
    // The returned frequency is dropped; the call is made only for its error.
    for (int m = 0; m < nf; ++m) mode_frequency(modes.mu[m]);  // error 60 before any spectrum card

    std::vector<DirectionSpectrum> spectra;
    // With three directions the deck holds three sets of spectrum cards, read in the order X, Y,
    // Z.
    for (int d = 0; d < ex.direction_count; ++d) spectra.push_back(read_direction_spectrum(job, card, ex, d));

    // The input only refers to the modes, the sums and the spectra, so these must stay alive and
    // unchanged until spectrum_analysis returns.
    const SpectrumInput input{std::span(modes.mu).first(nf), std::span(modes.mode_factors).first(nf), &sums, spectra,
                              modes.iterations, modes.measure};
    const ModalDataBlock block = spectrum_analysis(card, input);
    // Done before printing and writing, so a value that is not finite stops the job with the
    // earlier contents of unit 9 still in place.
    check_modal_data_finite(listing, block, nf);
    print_spectrum_tables(job, block, nf);

    // The block follows the mode factor record and ends the file, so a restart replaces it.
    RecordFile& results = job.units[results_unit];
    // Reading the masses left this file partway through, and the skip below counts from the first
    // record.
    results.rewind();
    // Passes the block_count mass records and two more, the last being the mode factors. With 5
    // blocks, 7 records are skipped and the modal data block becomes the eighth.
    results.skip_records(job.status.block_count + 2);
    results.write_bytes(encode_modal_data_block(block));
}

}  // namespace klt
