// The subspace of the iteration and the projected pencils of its solves. Its steps, Gram matrices
// and round-off measure are defined with the iteration; its recovery rounds, restorations and
// inverse iteration with the recovery.
#pragma once
#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "solver/eigen_certificate.hpp"
#include "solver/eigen_iteration.hpp"

namespace klt {

// One solution of the projected pencil: K* and M* as projected (the Jacobi sweeps overwrite them
// and drop couplings below their threshold), its eigenvectors and values, and for the round-off
// bounds a bound on the diagonal of Zs'·|M|·Zs of its scaled Ritz vectors Zs = X·Q·diag(1/mu) and
// of the vectors whose solve made it.
struct ProjectedPencil {
    std::vector<double> k, m;
    std::vector<double> q, mu;
    std::vector<double> ritz_mass;
    std::vector<double> rhs_mass;
};

// The subspace of the iteration: its vectors, the projected pencil and the ordered values of the
// last Jacobi solution. x holds the right-hand sides before a solve and X = K⁻¹·Y after it; y keeps
// M·X for the next right-hand sides; solved keeps the X of the solution before.
class Subspace {
public:
    Subspace(const SubspaceInput& input, const StiffnessAccess& stiffness, const SubspaceObservers& observers);

    const std::vector<BaseEntry>& base_list() const { return base_list_; }
    std::span<const double> ordered() const { return ordered_; }
    int size() const { return nq_; }
    int equation_count() const { return neq_; }
    int iteration() const { return iteration_; }
    int in_round() const { return iteration_ - round_start_ + 1; }
    double measure() const { return measure_; }
    bool converged() const { return measure_ <= s_.tolerance; }

    // |lambda| of every subspace value, ascending.
    std::vector<double> values() const;

    // The Jacobi solution of the projected pencil and the convergence measure of this iteration.
    void rayleigh_ritz();

    // The next iteration's solve and projection: Y = (M·X)·Q·diag(1/mu) keeps converged vectors at
    // their size.
    void step();

    bool folded() const { return folded_; }
    // K with positive pivots and no negative mass: no value of the subspace may lie at or below 0.
    bool positive_definite() const { return positive_definite_; }

    // A subspace of only the wanted modes gains one place for a fresh vector when the model has
    // more equations with mass.
    bool room_for_one_more() const { return nq_ == nfreq_ && nq_ < std::min(neq_, mass_order_); }

    // Starts recovery round `round` towards a count of eigenvalues below its shift (none when the
    // count is 0): the wanted modes as found, then fixed pseudo-random vectors in every other place.
    // False when no place is free.
    bool open_round(int round, const EigenvalueCount& towards);

    // Vectors of K - sigma·M found by inverse iteration from fixed pseudo-random vectors, each step
    // M-orthonormalised so that copies stay apart.
    VectorBlock inverse_iteration(const std::function<void(VectorBlock&)>& solver, int copies, int steps,
                                  int seed) const;

    // Takes vectors found apart from the iteration into the subspace in place of its highest Ritz
    // vectors, and goes on from there: the next Rayleigh-Ritz step merges them.
    void merge(const VectorBlock& found);

    // Starts again from the solved vectors when they have lost their independence (round-off of a
    // very stiff model folds one onto another): M-orthonormalised in the order of the values they
    // were solved from, each that kept less than a ten-thousandth of its size replaced by a fixed
    // pseudo-random vector.
    void restore(int attempt);

    // A round that holds fewer values below the shift it aims at than were counted there.
    bool short_of_target() const
    {
        return target_.count > 0 && subspace_values_below(ordered_, target_.shift) < target_.count;
    }
    const EigenvalueCount& target() const { return target_; }

    // The approximations of the given ordered modes: X0·Q before any solve (the rows of Q at the
    // base equations), X·Q after.
    VectorBlock ritz_vectors(std::span<const int> modes) const;

    // Whether the Lehmann data of the solution before this one is at hand: it was solved in this
    // round, and the products with |K| that bound the round-off can be formed.
    bool has_grams() const
    {
        return (in_round() >= 2 || whole_grams_) && !stiffness_.absolute_row_sums.empty();
    }

    // A subspace as large as the model holds its eigenvalues but for round-off: one solve more,
    // from the scaled Ritz vectors, gives the Gram matrices that bound it, without another
    // iteration.
    void solve_for_grams();

    // The Gram matrices of the scaled Ritz vectors of the solution before this one, whose solve
    // made this pencil: Z'KZ and Z'MZ from the projected pencil, G from this one's K*. Their
    // round-off bounds come from the products with |K| of the solved vectors of both solutions.
    RitzGrams grams();

    // Relative round-off of a count's shift: how far the factorisation of K - s·M may move the
    // eigenvalues of the Ritz vectors up to NFREQ + 1, 8 eps (|z|'|K||z| + lambda |z|'|M||z|) /
    // z'Kz (|z|'|K||z| bounded through the row sums), and never below 1e3 eps.
    double count_round_off();

    // The wanted values, their shapes and mode factors.
    void finish(SubspaceResult& result) const;

private:
    // A value the projected pencil cannot resolve beside far larger ones may come out at or below
    // zero on a positive definite model: each such is the Rayleigh quotient of its vector instead,
    // with the stiffness from the factors, and the modes are ordered again.
    void unresolved_values(SubspaceResult& result) const;

    // The Jacobi solution of the projected pencil, refined to its own precision; from the pencil
    // itself when the rotations fail on solved vectors. False when the solved vectors have lost
    // their independence: the values are then no Ritz values.
    bool solve_projected_pencil();

    // The next solve starts from these vectors, one a place: right-hand sides M·v, and a new round
    // of the change measure.
    void start_from(const VectorBlock& v);

    // X = K⁻¹·Y, then K* = Xᵀ·K·X = Xᵀ·Y and M* = Xᵀ·(M·X).
    void solve_and_project();
    // X := K⁻¹·X, Y the right-hand sides it was, then K* = Xᵀ·Y (or from the factors) and
    // M* = Xᵀ·(M·X), with M·X left in y.
    void solve_and_project(VectorBlock& x, VectorBlock& y, std::span<double> k_star, std::span<double> m_star) const;
    // The unit vectors of the base equations, the basis of the first iteration.
    VectorBlock unit_vectors() const;

    // A bound on |X|'·|K|·|X| of solved vectors: |x_a|'·|K|·|x_b| <= sqrt(R_a R_b) with
    // R_a = sum of r_i x_ai², r the row sums of |K| (Cauchy-Schwarz with the weights |K_ij|).
    SmallMatrix absolute_gram(const VectorBlock& x) const;

    const SubspaceInput& input_;
    const StiffnessAccess& stiffness_;
    const SubspaceObservers& observers_;
    const EigenSettings& s_;
    int neq_;
    int nq_;
    int nfreq_;
    int mass_order_;  // equations with mass
    bool positive_definite_;  // K with positive pivots, no negative mass
    std::vector<BaseEntry> base_list_;
    std::vector<int> equations_;
    std::vector<double> k_star_, m_star_, q_;
    VectorBlock x_, y_, solved_;
    std::vector<double> mu_, ordered_, previous_;
    std::vector<int> order_;
    bool folded_ = false;            // the last solved vectors had lost their independence
    bool factored_projection_ = false;  // K* from the factors, after a basis had to be restored
    // A whole-model subspace: the solve that bounds its round-off, from its basis.
    bool whole_grams_ = false;
    ProjectedPencil next_;
    VectorBlock whole_basis_, whole_solved_;
    std::vector<int> solved_order_;  // the order of the solution the current vectors were solved from
    ProjectedPencil this_, last_;
    std::vector<double> pending_rhs_mass_;
    int iteration_ = 1;
    int round_start_ = 1;  // the iteration whose Jacobi solution opens the round
    int watched_;          // values the convergence measure follows
    EigenvalueCount target_;  // in a recovery round: the count the subspace must reach below the shift
    double measure_ = 0.0;
};

}  // namespace klt
