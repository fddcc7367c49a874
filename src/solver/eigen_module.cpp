// The EIGEN module: lowest natural frequencies and mode shapes by subspace iteration.
#include "solver/eigen_module.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "common/control_file.hpp"
#include "common/work_units.hpp"
#include "job/card_reader.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"
#include "job/listing.hpp"
#include "job/solver_error.hpp"
#include "platform/ui.hpp"
#include "solver/eigen_certificate.hpp"
#include "solver/eigen_iteration.hpp"
#include "solver/eigen_start.hpp"
#include "solver/element_file.hpp"
#include "solver/factored_stiffness.hpp"
#include "solver/finite_results.hpp"
#include "solver/paged_block_store.hpp"
#include "solver/solve_sizing.hpp"
#include "solver/spectrum_step.hpp"
#include "solver/sturm_count.hpp"

namespace klt {

namespace {

// Records 4..10 of the job control file hold the model; the load combination table follows
// when there are load cases, then the mass ratio records.
constexpr int model_records_after_header = 7;

// Nothing is range-checked here. A negative frequency count is kept as read, since
// run_eigen_module takes it as the request for a restart, and derive_eigen_settings works out the
// values a normal run uses.
EigenControlCard read_control_card(CardReader& cards)
{
    EigenControlCard c;
    cards.next().read(c.frequencies, c.print_code, c.subspace_size, c.base_count, c.iteration_limit,
                      c.tolerance);
    return c;
}

// Division rounded up: 14 values give 13 / 14 + 1 = 1 card, 15 give 14 / 14 + 1 = 2. Zero values
// would also give 1 card, so callers test for a positive count first.
int cards_for(int values) { return (values - 1) / base_equations_per_card + 1; }

// The given base equations, 14 per card; a value missing on a card reads as 0 (error 43 later).
std::vector<int> read_base_equations(CardReader& cards, int count)
{
    // A negative count becomes an empty list, and then no card is read.
    std::vector<std::int32_t> given(std::size_t(std::max(count, 0)), 0);
    for (std::size_t at = 0; at < given.size(); at += base_equations_per_card) {
        // The last card may be partly used: of 20 values the first card gives 14 and the second 6.
        const std::size_t n = std::min<std::size_t>(base_equations_per_card, given.size() - at);
        cards.next().read(std::span(given).subspan(at, n));
    }
    return given;
}

// One record of block_size values per block, concatenated and cut to the equations.
std::vector<double> read_block_records(RecordFile& file, int block_size, int block_count, int equation_count)
{
    // The records are always full blocks, so the buffer is sized for the padding too. With 120
    // equations in 3 blocks of 50, 150 values are read and the last 30 are dropped by the resize
    // below.
    std::vector<double> values(std::size_t(block_size) * std::size_t(block_count));
    for (int b = 0; b < block_count; ++b)
        read_real_record(file, std::span(values).subspan(std::size_t(b) * block_size, std::size_t(block_size)),
                         block_size);
    values.resize(std::size_t(equation_count));
    return values;
}

// Frequencies, iteration limit, subspace size and tolerance are printed from the derived settings,
// so the listing shows what the run uses. Print code and base equation count come from the card as
// given.
void print_header(Listing& listing, const EigenControlCard& card, const EigenSettings& s)
{
    listing.list_line("SOLUZIONE PROBLEMA AD AUTOVALORI - Metodo 'Subspace Iteration'", 0, style_blue);
    listing.list_line("", 1, 0);
    auto number = [&](std::string_view label, long value) {
        ReportLine line;
        line << label << field_i(value, 5);
        listing.list_line(line, 0, style_dark_blue);
    };
    number("Numero di Frequenze    =", s.frequencies);
    number("Codice di Stampa       =", card.print_code);
    number("Equaz. Base Assegnate  =", card.base_count);
    number("Numero Iterazioni Max  =", s.iteration_limit);
    number("Dimensione Sottospazio =", s.subspace_size);
    ReportLine line;
    line << "Tolleranza             =" << field_e(s.tolerance, 12, 5, 'D');
    listing.list_line(line, 0, style_dark_blue);
}

void print_base_list(Listing& listing, std::span<const BaseEntry> places)
{
    listing.list_line("", 3, 0);
    listing.list_line("E q u a z i o n i   B a s e :", 0, style_dark_blue);
    listing.list_line("", 1, 0);
    for (const std::string& text : base_list_lines(places)) listing.list_line(text, 0, style_black);
}


// Screen only: a packed projected matrix, six values a line.
void show_packed_matrix(Listing& listing, int sweep, std::string_view title, std::span<const double> values)
{
    // Lines meant for the screen alone carry a negated style, here and in the other screen tables.
    // A line added to this function needs the minus sign as well.
    listing.page_check(screen_only);
    ReportLine heading;
    heading << "ITERAZIONE DI JACOBI N." << field_i(sweep, 3);
    listing.list_line(heading, 0, -style_blue);
    listing.list_line("", 1, -style_black);
    listing.list_line(title, 0, -style_dark_blue);
    listing.list_line("", 1, -style_black);
    // The inner limit shortens the last line: ten packed values print as a line of six and a line
    // of four.
    for (std::size_t at = 0; at < values.size(); at += 6) {
        ReportLine line;
        for (std::size_t i = at; i < std::min(values.size(), at + 6); ++i) line << field_e(values[i], 12, 5, 'D');
        listing.list_line(line, 0, -style_black);
    }
}

// Screen only: the eigenvalue table of one iteration.
void show_eigenvalue_table(Listing& listing, int iteration, std::span<const double> ordered, double measure,
                           int frequencies)
{
    listing.page_check(screen_only);
    ReportLine heading;
    heading << "TABELLA DEGLI AUTOVALORI - ITERAZIONE NO." << field_i(iteration, 3) << " - TOLLERANZA ="
            << field_e(measure, 11, 4, 'D');
    listing.list_line(heading, 0, -style_blue);
    listing.list_line("", 1, -style_black);
    listing.list_line("Modo     Autovalore     Pulsazione      Frequenza        Periodo", 0, -style_dark_blue);
    listing.list_line("", 1, -style_black);
    for (const EigenTableRow& row : eigenvalue_table_rows(ordered, frequencies)) {
        ReportLine line;
        line << field_i(row.mode, 4) << field_e(row.eigenvalue, 15, 5, 'D', true)
             << field_e(row.circular_frequency, 15, 5, 'D', true) << field_e(row.frequency, 15, 5, 'D', true)
             << field_e(row.period, 15, 5, 'D', true);
        listing.list_line(line, 0, -style_black);
    }
}

// Print code below 1 shows one progress line per iteration, 1 shows the eigenvalue table instead,
// and above 1 adds both projected matrices at each Jacobi sweep. Observers that are not wanted
// stay unset. The callbacks hold the listing by reference, so it must outlive the iteration.
SubspaceObservers screen_observers(Listing& listing, int print_code, int frequencies)
{
    SubspaceObservers observers;
    if (print_code < 1) {
        observers.iteration_start = [&listing](int iteration) {
            listing.list_line("", 1, -style_black);
            ReportLine line;
            line << "Iterazione Sottospazio n." << field_i(iteration, 3);
            listing.list_line(line, continue_line, -style_black);
        };
    } else {
        // The frequency count is captured by value because the parameter is gone by the time the
        // iteration calls back.
        observers.eigenvalues = [&listing, frequencies](int iteration, std::span<const double> ordered,
                                                        double measure) {
            show_eigenvalue_table(listing, iteration, ordered, measure, frequencies);
        };
    }
    if (print_code > 1) {
        observers.jacobi_sweep = [&listing](int sweep, std::span<const double> k, std::span<const double> m) {
            show_packed_matrix(listing, sweep, "Matrice di Rigidezza Proiezione", k);
            show_packed_matrix(listing, sweep, "Matrice di Massa Proiezione", m);
        };
    }
    return observers;
}

// Mode shape file: per block the shapes of its rows, mode after mode; rows past the last equation 0.
void write_mode_shapes(RecordFile& file, const VectorBlock& shapes, int block_size, int block_count)
{
    const int neq = shapes.rows();
    const int modes = shapes.columns();
    // Every record has the same length, block_size values for each mode, whether or not the block
    // is full.
    std::vector<double> record(std::size_t(block_size) * std::size_t(modes));
    file.rewind();
    for (int b = 0; b < block_count; ++b) {
        const int first = b * block_size;
        // With 120 equations and blocks of 50, block 2 starts at row 100 and holds 20 rows. The
        // lower limit of the clamp gives 0 rows to a block that would start past the last
        // equation.
        const int rows = std::clamp(neq - first, 0, block_size);
        // The buffer is reused from block to block, so without this a short last block would carry
        // rows of the block before it.
        std::fill(record.begin(), record.end(), 0.0);
        for (int m = 0; m < modes; ++m) {
            const double* column = shapes.column(m).data() + first;
            // Mode m starts at m * block_size even in a short block, so a reader finds each mode
            // at the same offset in every record.
            std::copy(column, column + rows, record.begin() + std::ptrdiff_t(m) * block_size);
        }
        file.write(std::span<const double>(record));
    }
}

// Eigenvalues, mode factors and shapes must be finite numbers: the first that is not stops the job.
void check_modes_finite(Listing& listing, const SubspaceResult& result)
{
    for (std::size_t m = 0; m < result.mu.size(); ++m) {
        // A mode without a stored factor counts as finite here, which keeps the index inside
        // mode_factors when that list is shorter than mu.
        const bool factor_finite = m >= result.mode_factors.size() || std::isfinite(result.mode_factors[m]);
        if (!std::isfinite(result.mu[m]) || !factor_finite) {
            ReportLine what;
            what << "Autovalore non Finito: Modo" << field_i(long(m) + 1, 5);
            stop_on_non_finite(listing, what.text());
        }
    }
    for (int m = 0; m < result.shapes.columns(); ++m) {
        const std::span<const double> shape = result.shapes.column(m);
        // first_non_finite gives the position of the offending component, or the size of the shape
        // when there is none. Positions count from 0, the message from 1.
        const std::size_t at = first_non_finite(shape);
        if (at == shape.size()) continue;
        ReportLine what;
        what << "Forma Modale non Finita: Modo" << field_i(m + 1, 5) << ", Equazione" << field_i(long(at) + 1, 7);
        stop_on_non_finite(listing, what.text());
    }
}

// Round-off, not the tolerance, sets a band of a percent or more: stiffnesses too far apart for
// the arithmetic, which only the model can mend.
bool too_stiff_for_precision(const SubspaceResult& result)
{
    // Compared with half the band, the same figure that the listing gives as the attainable
    // precision. A widened band of 0.03 gives 0.015 and qualifies, one of 0.015 gives 0.0075 and
    // does not.
    constexpr double attainable = 0.01;
    return result.band_widened && 0.5 * result.band >= attainable;
}

// "Mancano n Autovalori Minori di" the shift: values a count found that the subspace lacks.
std::string missing_line(std::int64_t missing, double shift)
{
    ReportLine line;
    line << "ATTENZIONE! - Mancano" << field_i(long(missing), 5) << " Autovalori Minori di" << shift_field(shift);
    return line.text();
}

void list_count_line(Listing& listing, const SturmCheck& check)
{
    ReportLine line;
    line << "Controllo Sturm - Numero Autovalori Minori di" << shift_field(check.shift) << " ="
         << field_i(long(check.count), 5);
    listing.list_line(line, 0, style_black);
}

// A bound as the report prints it, rounded outwards: down for a lower bound, up for an upper one,
// so that the printed interval still holds the eigenvalue.
std::string bound_field(double bound, bool upper)
{
    // The first text is the ordinary rounding, which may fall on the wrong side of the bound. Each
    // step reads the text back as a number and, if needed, moves it one unit outwards; the step
    // limit keeps the loop finite.
    std::string text = shift_field(bound);
    for (int step = 0; step < 4; ++step) {
        std::string number = text;
        // strtod does not accept D as an exponent letter, so the conversion works on a copy and
        // the returned text keeps its D.
        std::ranges::replace(number, 'D', 'E');
        const double printed = std::strtod(number.c_str(), nullptr);
        // Zero and non-finite values leave before the logarithm below, which has no usable result
        // for them. Otherwise the loop ends once the printed number lies on the outer side of the
        // bound or equals it.
        if (!std::isfinite(printed) || printed == 0.0 || (upper ? printed >= bound : printed <= bound)) break;
        // One unit in the eighth significant digit: for 1234.5 the logarithm rounds down to 3, so
        // the unit is 10 to the power 3 - 7, or 0.0001.
        const double unit = std::pow(10.0, std::floor(std::log10(std::abs(printed))) - 7.0);
        text = shift_field(upper ? printed + unit : printed - unit);
    }
    return text;
}

// The values that are not proven within the band, each with the interval its eigenvalue is
// proven to lie in.
void list_unproven_values(Job& job, const SubspaceResult& result)
{
    Listing& listing = job.listing;
    listing.list_line("ATTENZIONE! - Autovalori non Certificati entro la Tolleranza", 0, style_red);
    for (std::size_t r = 0; r < result.certified.size(); ++r) {
        if (result.certified[r]) continue;
        ReportLine line;
        // mu holds the reciprocal of the eigenvalue, so a mu of 0.0025 prints as 400. The absolute
        // value keeps the printed eigenvalue positive for a negative mu.
        line << "  Modo" << field_i(long(r) + 1, 4) << "  Calcolato" << shift_field(1.0 / std::abs(result.mu[r]))
             << "  Esatto tra" << bound_field(result.lower[r], false) << " e" << bound_field(result.upper[r], true);
        listing.list_line(line, 0, style_red);
    }
    // More iterations or vectors cannot help values that round-off alone keeps from a proof.
    if (!too_stiff_for_precision(result))
        listing.list_line("Aumentare il Numero Iterazioni Max o la Dimensione Sottospazio", 0, style_red);
    // The message box gives only the number of unproven values; the intervals stand in the
    // listing.
    job.ui.message_box("ATTENZIONE!", "Autovalori non Certificati:" + field_i(result.unproven(), 5),
                       BoxIcon::warning, BoxButtons::ok);
}

// After the iteration: a limit reached short of the tolerance, the counts of eigenvalues, modes
// that the first subspace missed and the recovery found, values that are not proven, and a request
// that ends inside a cluster. Error 45 when a count proves a value wrong after rounds that settled.
void list_iteration_outcome(Job& job, const SubspaceResult& result, const EigenSettings& settings)
{
    Listing& listing = job.listing;
    // A converged run with no counts to show and nothing unproven adds no lines at all, not even
    // the spacing below.
    if (result.converged && result.counts.empty() && result.unproven() == 0) return;
    listing.list_line("", 2, 0);
    // Running out of iterations is a warning and not an error: the modes reached so far are still
    // reported, and stored if nothing later stops the job.
    if (!result.converged) {
        ReportLine line;
        line << "ATTENZIONE! - Iterazioni Esaurite - Tolleranza" << field_e(result.measure, 11, 4, 'D') << " Richiesta"
             << field_e(settings.tolerance, 11, 4, 'D');
        listing.list_line(line, 0, style_red);
        job.ui.message_box("ATTENZIONE!", "Iterazioni Esaurite \nTolleranza" + field_e(result.measure, 11, 4, 'D'),
                           BoxIcon::warning, BoxButtons::ok);
    }
    // All that follows rests on the counts, so an unchecked result ends here with at most the
    // warning above.
    if (!result.checked) return;
    for (const SturmCheck& check : result.counts) list_count_line(listing, check);
    if (result.found > 0) {
        ReportLine found;
        found << "ATTENZIONE! - Ritrovati" << field_i(long(result.found), 5) << " Autovalori Mancanti alla Prima Convergenza";
        listing.list_line(found, 0, style_red);
        job.ui.message_box("ATTENZIONE!", "Ritrovati" + field_i(long(result.found), 5) + " Autovalori \nMancanti",
                           BoxIcon::warning, BoxButtons::ok);
    }
    if (result.band_widened) {
        // Counts cannot be told apart within this tolerance: the values are proven to the band
        // that round-off leaves.
        ReportLine line;
        line << "ATTENZIONE! - Tolleranza Inferiore alla Precisione Ottenibile" << field_e(0.5 * result.band, 11, 4, 'D');
        listing.list_line(line, 0, style_red);
        job.ui.message_box("ATTENZIONE!",
                           "Tolleranza Inferiore alla \nPrecisione Ottenibile" + field_e(0.5 * result.band, 11, 4, 'D'),
                           BoxIcon::warning, BoxButtons::ok);
        if (too_stiff_for_precision(result)) {
            listing.list_line("ATTENZIONE! - Rigidezze Troppo Diverse per la Precisione di Calcolo", 0, style_red);
            listing.list_line("Usare Vincoli Rigidi (INPUT) o Elementi Non Pi\xf9 Rigidi del Necessario", 0, style_red);
        }
    }
    // The proof is read only under this test. Both lines are listed before the error is reported,
    // so that the listing explains error 45.
    if (result.stops()) {
        listing.list_line(missing_line(result.proof->missing(), result.proof->shift), 0, style_red);
        listing.list_line("Aumentare la Dimensione Sottospazio o Dare Equazioni Base sul Moto Mancante", 0, style_red);
        report_solver_error(eigen_missing_modes);
    }
    if (result.unproven() > 0) list_unproven_values(job, result);
    if (result.cluster.cut()) {
        // Which copies of the last value were kept decides a spectrum combination.
        ReportLine line;
        line << "ATTENZIONE! - Gruppo dell'Ultima Frequenza:" << field_i(long(result.cluster.eigenvalues), 5)
             << " Autovalori," << field_i(result.cluster.reported, 5) << " Calcolati";
        listing.list_line(line, 0, style_red);
        // Every value to the end of the cluster, where the control card allows as many.
        const long whole = long(result.cluster.eigenvalues) + (settings.frequencies - result.cluster.reported);
        ReportLine advice;
        if (whole <= eigen_max_frequencies)
            advice << "Per Tutto il Gruppo: Numero di Frequenze =" << field_i(whole, 5) << " e Sottospazio Maggiore";
        else
            advice << "Per Tutto il Gruppo Servono" << field_i(whole, 5) << " Frequenze, Oltre il Massimo di"
                   << field_i(eigen_max_frequencies, 3);
        listing.list_line(advice, 0, style_red);
        job.ui.message_box("ATTENZIONE!",
                           "Gruppo dell'Ultima Frequenza:\n" + field_i(long(result.cluster.eigenvalues), 5) +
                               " Autovalori," + field_i(result.cluster.reported, 5) + " Calcolati",
                           BoxIcon::warning, BoxButtons::ok);
    }
}

// The caller must have opened the job control and eigen results units and left job control at the
// position the skip below counts from. The block store and element file are closed here, while the
// mode shape unit stays open for the spectrum step and is closed by run_eigen_module.
StoredModes normal_run(Job& job, const EigenControlCard& card)
{
    ModuleStatusBlock& status = job.status;
    const int neq = status.equation_count;
    const int neqb = status.block_size;
    const int nblock = status.block_count;
    RecordFile& control = job.units[work_unit::job_control];
    RecordFile& results = job.units[work_unit::eigen_results];

    // The shape file is an output and may not exist yet, hence the unknown status; the block store
    // opened next is an input that must already be there.
    RecordFile& shape_file = job.units.open_sequential(work_unit::mode_shapes, job.work_file(work_unit::mode_shapes),
                                                       FileStatus::unknown);
    RecordFile& store = job.units.open_direct(work_unit::block_store, job.work_file(work_unit::block_store),
                                              page_bytes, FileStatus::old_file);
    const EigenSettings settings = derive_eigen_settings(card, status.mass_order());
    if (settings.subspace_size < 1) report_solver_error(eigen_no_eigenproblem);
    // Despite its name, this status field receives the number of frequencies and not the size of
    // the iteration subspace. A restart reads it back as the number of modes to expect in the
    // results file, so the two must agree.
    status.subspace_size = settings.frequencies;

    print_header(job.listing, card, settings);

    // The job control file stands after record 3.
    control.skip_records(model_records_after_header + (status.load_case_count > 0 ? 1 : 0));
    // The read starts where the skip above ends: seven model records, plus one for the load
    // combination table when there are load cases.
    const std::vector<double> mass_ratio = read_block_records(control, neqb, nblock, neq);
    // No more base equations are read than the subspace has places: 20 assigned with a subspace of
    // 12 reads 12. With none assigned no card is touched.
    const std::vector<int> given =
        card.base_count > 0 ? read_base_equations(job.cards, std::min(card.base_count, settings.subspace_size))
                            : std::vector<int>{};
    // The given equations go in first and the mass ratios are offered afterwards. This list serves
    // the printout only; the iteration receives the given equations and the mass ratios
    // themselves.
    BaseEquationList base(settings.subspace_size, given, neq);
    base.offer(0, mass_ratio);
    print_base_list(job.listing, base.places());

    // The mass diagonal records stand at the start of the results file, one per block.
    results.rewind();
    const std::vector<double> mass = read_block_records(results, neqb, nblock, neq);
    // The page file, the reader and the factored stiffness are built one on another over the block
    // store, so the store is closed only after the iteration has finished with them.
    RecordPageFile pages(store);
    PagedStoreReader reader(pages);
    const FactoredStiffness stiffness(reader, neqb, status.max_bandwidth, nblock, neq);

    // The count after the iteration assembles K again from the element stiffness file, as SOLVE
    // did; an EIGEN run follows a SOLVE without harmonic shift.
    RecordFile& element_file = job.units.open_sequential(
        work_unit::element_stiffness, job.work_file(work_unit::element_stiffness), FileStatus::old_file);
    const ElementFile elements(element_file, status.element_count, status.node_count, neq, status.max_bandwidth);
    // The unit can be closed at once because the later assembly draws on the elements object and
    // not on the file.
    job.units.close(work_unit::element_stiffness);
    std::vector<double> element_values;
    // The assembly works on whole blocks, so the masses are padded with zeros: 120 masses in 3
    // blocks of 50 leave 30 zeros at the end.
    std::vector<double> block_masses(std::size_t(nblock) * std::size_t(neqb), 0.0);
    std::ranges::copy(mass, block_masses.begin());
    const ShiftedBandModel shifted{elements.source(element_values), block_masses,
                                   BlockShape{neqb, status.max_bandwidth, 0}, nblock, neq, 0.0};
    const StiffnessAccess access = certified_access(stiffness, shifted, mass);
    const SubspaceInput input{settings, mass, mass_ratio, given};
    // The observers and the stiffness access refer to objects of this function, so the whole
    // iteration, its counts included, must run before any of them goes out of scope.
    const SubspaceResult result =
        run_subspace_iteration(input, access, screen_observers(job.listing, card.print_code, settings.frequencies));
    // The same test as in screen_observers: this line closes the progress lines that only this
    // print code shows.
    if (card.print_code < 1) {
        job.listing.list_line("", 1, -style_black);
        job.listing.list_line("Estrazione Modale Completata!", 0, -style_black);
    }
    job.units.close(work_unit::block_store);
    // Both this check and the outcome report come before the first write, so a job stopped by
    // either does not store its modes.
    check_modes_finite(job.listing, result);
    list_iteration_outcome(job, result, settings);

    StoredModes modes{result.iterations, result.measure, result.mu, result.mode_factors};
    // The file is positioned again after the mass records. They must stay as they are, because a
    // restart skips the same number of records to reach the modes.
    results.rewind();
    results.skip_records(nblock);
    write_stored_modes(results, modes);
    write_mode_shapes(shape_file, result.shapes, neqb, nblock);
    return modes;
}

// Takes the modes of an earlier normal run from the results file instead of iterating. Setting the
// analysis code to 3 is what makes run_eigen_module go on to the spectrum step.
StoredModes restart(Job& job, const EigenControlCard& card)
{
    ModuleStatusBlock& status = job.status;
    status.analysis_code = 3;
    // The base equation cards have no use here but must still be read past, or the next reader
    // would take them for its own. The test is needed because cards_for gives 1 card for a count
    // of 0.
    if (card.base_count > 0)
        for (int c = cards_for(card.base_count); c > 0; --c) job.cards.read_input_card();
    RecordFile& results = job.units[work_unit::eigen_results];
    results.rewind();
    results.skip_records(status.block_count);
    // The number of modes is the one normal_run left in the status block; the records are read
    // with lengths computed from it.
    StoredModes modes = read_stored_modes(results, status.subspace_size);
    // Opened here for the step that follows; run_eigen_module closes the unit in both kinds of
    // run.
    job.units.open_sequential(work_unit::mode_shapes, job.work_file(work_unit::mode_shapes), FileStatus::old_file);
    return modes;
}

}  // namespace

// The values are packed without gaps: 4 bytes of count and 8 of measure put the first mu at byte
// 12, so three modes take 36 bytes. The measure at byte 4 is not aligned for a double, which is
// why the fields are placed one by one instead of copying a struct.
std::vector<std::byte> encode_eigenvalue_record(int iterations, double measure, std::span<const double> mu)
{
    std::vector<std::byte> bytes(12 + 8 * mu.size());
    put_i32(bytes.data(), iterations);
    put_f64(bytes.data() + 4, measure);
    for (std::size_t m = 0; m < mu.size(); ++m) put_f64(bytes.data() + 12 + 8 * m, mu[m]);
    return bytes;
}

// Two records, eigenvalues first and mode factors second. read_stored_modes depends on this order
// and on the same byte offsets, so the functions must change together.
void write_stored_modes(RecordFile& eigen_results, const StoredModes& modes)
{
    eigen_results.write_bytes(encode_eigenvalue_record(modes.iterations, modes.measure, modes.mu));
    eigen_results.write(std::span<const double>(modes.mode_factors));
}

StoredModes read_stored_modes(RecordFile& eigen_results, int modes)
{
    // A negative count is taken as no modes, which leaves just the 12 leading bytes to read.
    const std::size_t n = std::size_t(std::max(modes, 0));
    std::vector<std::byte> bytes(12 + 8 * n);
    eigen_results.read_bytes(bytes);
    StoredModes stored;
    stored.iterations = get_i32(bytes.data());
    stored.measure = get_f64(bytes.data() + 4);
    stored.mu.resize(n);
    for (std::size_t m = 0; m < n; ++m) stored.mu[m] = get_f64(bytes.data() + 12 + 8 * m);
    stored.mode_factors.resize(n);
    // Without modes the factor record is still passed over, so the file ends up after both records
    // in either case.
    if (n > 0) eigen_results.read(std::span(stored.mode_factors));
    else eigen_results.skip_record();
    return stored;
}

// Status block, control card and sizing check come first, then either the restart or the normal
// run supplies the modes, then the spectrum step runs if the analysis code asks for it. The
// changed status block goes back to the job control file at the very end.
void run_eigen_module(Job& job)
{
    job.show_status("Eigen");
    RecordFile& control =
        job.units.open_sequential(work_unit::job_control, job.job_control_file(), FileStatus::old_file);
    // Reading the status block also moves the job control file forward, and normal_run counts its
    // skip from where this and the sizing check leave it. Another read in between would shift the
    // mass ratio records.
    job.status = read_module_status_block(control);
    job.status.group_count = 1;
    // Page numbering goes on from the number stored in the status block.
    job.listing.set_page_number(job.status.page_number);
    const EigenControlCard card = read_control_card(job.cards);

    // Without mass records from SOLVE there is no eigenproblem to read.
    if (job.status.analysis_code == 0) report_solver_error(eigen_no_eigenproblem);
    job.units.open_sequential(work_unit::eigen_results, job.work_file(work_unit::eigen_results), FileStatus::old_file);
    check_stored_sizing(control, job.status);

    StoredModes modes;
    // Running out of memory anywhere in either run is turned into a solver error here: 47 for a
    // restart, 42 for a normal run.
    try {
        modes = card.frequencies < 0 ? restart(job, card) : normal_run(job, card);
    } catch (const std::bad_alloc&) {
        report_solver_error(card.frequencies < 0 ? eigen_restart_allocation : eigen_allocation);
    }

    // Tested after the run and not before, because a restart sets the code to 3 itself.
    if (job.status.analysis_code == 3) run_spectrum_step(job, modes);

    job.listing.page_check(0);
    // Taken after the page check and after the spectrum step, so the stored number covers all
    // pages listed by this module.
    job.status.eigen_page_number = job.listing.page_number();
    job.units.close(work_unit::mode_shapes);
    // The job control unit is closed before the header update, which is given the file name and
    // the unit number to work with. Status changes made after that call would not reach the file.
    job.units.close(work_unit::job_control);
    job.units.close(work_unit::eigen_results);
    update_work_file_header(job.units, job.job_control_file(), work_unit::job_control, job.status);
}

}  // namespace klt
