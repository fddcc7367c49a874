// Subspace iteration for the lowest modes of K·x = omega²·M·x, with all vectors in memory.
#include "solver/eigen_iteration.hpp"

#include <algorithm>
#include <numeric>

#include "job/solver_error.hpp"

namespace klt {

EigenSettings derive_eigen_settings(const EigenControlCard& card, int mass_order)
{
    EigenSettings s;
    s.iteration_limit = card.iteration_limit <= 0 ? eigen_default_iterations : card.iteration_limit;
    s.tolerance = card.tolerance <= 0 ? eigen_default_tolerance : card.tolerance;
    s.frequencies = std::min({std::max(card.frequencies, 1), mass_order, eigen_max_frequencies});
    const int nq = card.subspace_size < s.frequencies ? s.frequencies + 8 : card.subspace_size;
    s.subspace_size = std::min({nq, mass_order, eigen_max_subspace});
    return s;
}

SubspaceResult run_subspace_iteration(const SubspaceInput& input, const StiffnessAccess& stiffness,
                                      const SubspaceObservers& observers)
{
    const EigenSettings& s = input.settings;
    const int neq = int(input.mass.size());
    const int nq = s.subspace_size;
    const int nfreq = s.frequencies;
    // A model without mass leaves no subspace to iterate in.
    if (nq < 1 || nfreq < 1 || nfreq > nq || nq > neq) report_solver_error(jacobi_singular_pencil);

    SubspaceResult result;
    BaseEquationList base(nq, input.given_base, neq);
    base.offer(0, input.mass_ratio);
    result.base_list.assign(base.places().begin(), base.places().end());
    const std::vector<int> equations = base.ascending_equations();

    // Iteration 1 works on the unit vectors X0 of the base equations: K* = X0ᵀ·K·X0 from the
    // factors, M* diagonal, and y = M·X0.
    const std::size_t length = packed_length(nq);
    std::vector<double> k_star(length, 0.0), m_star(length, 0.0);
    std::vector<double> q(std::size_t(nq) * nq);
    stiffness.project_unit_vectors(equations, k_star);
    VectorBlock x(neq, nq), y(neq, nq);
    start_mass_vectors(m_star, input.mass, neq, 0, equations, y.values());

    std::vector<int> all_columns(static_cast<std::size_t>(nq));
    std::iota(all_columns.begin(), all_columns.end(), 0);
    const auto count = static_cast<std::size_t>(nq);
    std::vector<double> mu(count), ordered(count), previous(count);
    std::vector<int> order;
    int iteration = 1;
    double measure = 0.0;
    for (;;) {
        if (observers.iteration_start) observers.iteration_start(iteration);
        jacobi_generalized(k_star, m_star, q, nq, observers.jacobi_sweep);
        mu.assign(k_star.begin(), k_star.begin() + nq);
        order = order_eigenvalues(mu);
        for (int i = 0; i < nq; ++i) ordered[i] = mu[order[i]];
        measure = convergence_measure(iteration, nq, neq, nfreq, ordered, previous);
        previous = ordered;
        if (observers.eigenvalues) observers.eigenvalues(iteration, ordered, measure);
        if (!iteration_goes_on(measure, s.tolerance, iteration, s.iteration_limit, nq, neq)) break;

        // Y = (M·X)·Q·diag(1/mu) keeps converged vectors at their size; then X = K⁻¹·Y.
        const std::vector<double> scaled = scale_eigenvectors(q, mu, nq);
        multiply_by_columns(y.values(), neq, nq, scaled, all_columns, x.values());
        std::copy(x.values().begin(), x.values().end(), y.values().begin());
        stiffness.solve(x);
        ++iteration;

        // K* = Xᵀ·K·X = Xᵀ·Y and M* = Xᵀ·(M·X); y keeps M·X for the next right-hand sides.
        std::fill(k_star.begin(), k_star.end(), 0.0);
        accumulate_packed_product(k_star, x.values(), y.values(), neq, nq);
        multiply_by_mass(x.values(), input.mass, neq, nq, y.values());
        std::fill(m_star.begin(), m_star.end(), 0.0);
        accumulate_packed_product(m_star, x.values(), y.values(), neq, nq);
    }

    result.iterations = iteration;
    result.measure = measure;
    result.mu.assign(ordered.begin(), ordered.begin() + nfreq);
    result.shapes = VectorBlock(neq, nfreq);
    const std::span<const int> modes(order.data(), std::size_t(nfreq));
    if (iteration == 1) {
        // X0·Q: the rows of Q placed at the base equations.
        for (int m = 0; m < nfreq; ++m)
            for (int j = 0; j < nq; ++j)
                if (equations[j] > 0) result.shapes(equations[j] - 1, m) = q[std::size_t(modes[m]) * nq + j];
    } else {
        multiply_by_columns(x.values(), neq, nq, q, modes, result.shapes.values());
    }
    LargestComponents largest(nfreq);
    largest.scan(result.shapes.values(), neq);
    result.mode_factors = largest.mode_factors();
    return result;
}

}  // namespace klt
