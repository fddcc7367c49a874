// The certified iteration: the subspace iteration with the proof of its values. The order of its
// decisions is defined with the iteration, its certificate and counts with the certificate, and its
// rounds, restorations and searches with the recovery.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "solver/eigen_certificate.hpp"
#include "solver/eigen_iteration.hpp"
#include "solver/eigen_subspace.hpp"

namespace klt {

// The iteration and the proof of its values, each step as the guide tells it.
class CertifiedIteration {
public:
    CertifiedIteration(Subspace& subspace, const SubspaceInput& input, const StiffnessAccess& stiffness,
                       SubspaceResult& result);

    void run();

private:
    enum class Outcome { certified, last };

    // The bounds of this iteration: Lehmann data, the round-off of a count and the band.
    void refresh();

    // The certificate at the band; values that only round-off keeps from it widen the band to
    // what is proven of them, where the band is finer than widest_round_off_band. A widened band
    // certifies more, but proves values wrong only as the band before it would.
    Certificate evaluate();

    // More subspace values below a count's shift than the count: in exact arithmetic a value never
    // lies below the eigenvalue of its rank, so the basis has degenerated.
    bool contradicted() const;

    // Values the subspace cannot hold on a positive definite model: below zero, or not finite.
    bool impossible_values() const;

    // A count of eigenvalues below sigma, made where its line holds at the eight figures it
    // prints; a shift that hits an eigenvalue moves down to the next printed one. A shift counted
    // before is not counted again. -1 when no count can be made.
    std::int64_t count(double sigma);

    // Keeps a count as a fact and its line for the report.
    std::int64_t keep_count(double sigma, std::int64_t counted, double shown);

    // Eigenvalues below sigma (by |lambda| when K has negative pivots); empty on a zero pivot.
    std::optional<std::int64_t> count_at(double sigma) const;

    // The printed shift at which `count` eigenvalues lie below too, as far as the facts show: the
    // nearest, else the one on the other side; empty when neither is shown. Below sigma it holds
    // when the count-th eigenvalue lies under it (no eigenvalue at all, a count at or under it
    // with as many, or the count-th value of the subspace under it, by interlacing); above sigma
    // when a count at or over it has no more.
    std::optional<double> printed_line(double sigma, std::int64_t count) const;

    // The next iteration, or a restored basis when the last one had degenerated.
    void advance();

    // Starts again from the restored basis, within the same recovery round; false once the
    // restorations are spent.
    bool restore();

    bool decided(int value) const { return std::ranges::count(decided_, std::pair{rounds_, value}) > 0; }

    // The count that settles value i: below theta_i by the band, it certifies it when no more
    // eigenvalues lie below than values under i.
    void decisive(int i);

    // The values a count puts in question: not certified, and an eigenvalue of their rank lies
    // below a shift at or under them.
    std::vector<int> in_question(const Certificate& c) const;
    bool is_in_question(int j) const
    {
        return std::ranges::any_of(facts_, [&](const EigenvalueCount& f) {
            return j < f.count && theta_[std::size_t(j)] >= f.shift;
        });
    }

    // How subspace value j comes down over the last three iterations of the round: its last
    // relative step and the ratio of that step to the one before. The first iteration of a round
    // starts from pseudo-random vectors and says nothing of a rate.
    struct Descent {
        double step = 0;
        double rate = 0;
        bool moving() const { return step > 0.0; }
        bool settling() const { return moving() && rate > 0.0 && rate < 1.0; }
        // Aitken's estimate of the relative way left, and the iterations until what is left
        // falls to `close`; for a settling value.
        double left() const { return step * rate / (1.0 - rate); }
        double iterations_to(double close) const { return std::log(close / left()) / std::log(rate); }
    };
    std::optional<Descent> descent(std::size_t j) const;

    // The first uncertified value that, at the rate it comes down, cannot settle within a quarter
    // of the band before the round ends.
    std::optional<int> hopeless_value(const Certificate& c) const;

    // Every value proven wrong or in question comes down at a rate that still moves it by more
    // than a quarter of the band, and would bring it that close to its limit before the round ends.
    bool still_converging(const Certificate& c) const;

    // The value that must still come below the shift the round aims at does not move towards it:
    // at the rate it comes down it stays above.
    bool target_out_of_reach() const;

    // Opens the next recovery round towards the largest count the subspace can hold that finds
    // values lacking (else the smallest such count). False when no round can open.
    bool open_round();

    // Where to count: where the Lehmann bounds would certify the wanted values if the count
    // matched the subspace. Failing that, where the gap above the wanted values is widest, once
    // the round is at its limit or below the widest band, where round-off may be what keeps every
    // shift from certifying (without Lehmann data, at once).
    std::optional<double> shift_to_count(bool at_limit);

    // The subspace values, those past the wanted ones that are still coming down taken where they
    // are going: a count placed half way to the next value then still lies below its eigenvalue.
    std::vector<double> values_ahead() const;

    // Half way from the last value within the band of the last wanted one to the next value.
    double widest_shift() const;

    bool band_counted(double shift) const
    {
        return std::ranges::any_of(band_shifts_, [&](double s) { return std::abs(s / shift - 1.0) <= 1e-8; });
    }

    // After a round that ended unproven: counts for the values still open, at most three, those in
    // question first (the highest first), each where it may prove the value wrong and where it
    // may certify it.
    void last_counts(Certificate& c);

    void count_copies();
    void record(const Certificate& c);
    // Brackets the lowest value proven wrong by bisection with counts and takes the vectors of
    // that bracket by inverse iteration into the subspace; false when it cannot.
    bool search_missing(const Certificate& c);

    // A new round of the change measure from another basis, within the same recovery round.
    void new_round_state();

    Subspace& subspace_;
    const StiffnessAccess& stiffness_;
    SubspaceResult& result_;
    const EigenSettings& s_;
    int nfreq_;
    double tolerance_band_;
    bool lehmann_possible_ = false;

    std::vector<double> theta_;          // |lambda| of the subspace, ascending
    std::vector<EigenvalueCount> facts_;
    std::vector<SturmCheck> lines_;       // each fact's line as printed, one to one
    EigenvalueCount last_fact_;          // the fact the last count gave
    std::size_t round_facts_ = 0;        // the first count of this round
    std::optional<RitzGrams> grams_;
    double delta_ = 0;
    double proof_band_ = 0;  // twice the tolerance, or four times the round-off of a count
    double band_ = 0;        // the same, or wider where round-off keeps the bounds from it
    double widened_ = 0;
    bool coarse_ = false;
    int refreshed_ = 0;

    int rounds_ = 0;
    bool whole_ = false;       // the subspace is as large as the model
    bool first_cut_ = false;   // the first pass ended at its limit short of the tolerance
    bool degenerate_ = false;  // the basis has degenerated: restore it before anything else
    int restorations_ = 0;
    static constexpr int most_restorations = 4;
    int searches_ = 0;
    std::vector<std::int64_t> searched_ranks_;
    static constexpr int most_searches = 8;
    bool counted_this_round_ = false;
    bool tried_in_round_ = false;
    bool questioned_ = false;  // a value was in question while it came down
    bool recounted_ = false;   // the count after it came down was made
    std::vector<std::pair<int, int>> decided_;  // (round, value) given a decisive count
    std::vector<double> band_shifts_;
    std::vector<std::vector<double>> history_;  // the values of each iteration of the round
    std::vector<double> first_pass_;
};

}  // namespace klt
