// Start of the subspace iteration: base equations, and the projections on their unit vectors.
#pragma once
#include <span>
#include <string>
#include <vector>

namespace klt {

enum EigenStartError : int { eigen_base_equation = 43 };

// Selection value of an equation given on the base equation cards: above any mass ratio.
inline constexpr double given_base_selection = 1.0e35;

struct BaseEntry {
    int equation = 0;         // 1-based; 0 while the place is free
    double selection = -1.0;  // |mass ratio|, or given_base_selection
};

// The base list of the start vectors: the given equations first, in card order, then the
// equations of largest |M/(K - shift·M)|, descending, the earlier equation first on ties.
class BaseEquationList {
public:
    // Error 43 for a given equation outside 1..equation_count or given twice. At most
    // subspace_size given equations are taken.
    BaseEquationList(int subspace_size, std::span<const int> given, int equation_count);

    // Offers the equations first_equation + 1, first_equation + 2, ... (blocks in order) with their
    // mass ratios; equations past equation_count and given ones are passed over.
    void offer(int first_equation, std::span<const double> mass_ratios);

    std::span<const BaseEntry> places() const { return places_; }
    std::vector<int> ascending_equations() const;

private:
    std::vector<BaseEntry> places_;
    std::vector<int> given_sorted_;
    int equation_count_ = 0;
};

// Report lines of the base list, at most 10: line i holds places i, i + 10, i + 20, ... in
// 7 columns each.
std::vector<std::string> base_list_lines(std::span<const BaseEntry> places);

// One factored equation block, band part only, as the factorisation leaves it in memory: band
// column d (0-based) of row r at d·rows + r; column 0 the pivot D(r), column d >= 1 the factor
// U(r, r + d) of K = Uᵀ·D·U. Rows past the last equation have pivot 0.
struct FactoredBand {
    std::span<const double> values;
    int rows = 0;            // equations per block
    int band = 0;            // band columns
    int first_equation = 0;  // equations before the block
};

// K* += X0ᵀ·K·X0 for the block's share, X0 the unit vectors of the ascending base equations:
// column g of U restricted to the block, weighted by the pivots. Summed over all blocks it gives
// K* (packed by diagonals) exactly, with no solve.
void accumulate_start_stiffness(std::span<double> k_star, const FactoredBand& block,
                                std::span<const int> base);

// The block of M·X0 (rows×nq, overwritten; mass holds the block's rows) and the diagonal of M*
// (only the entries of base equations inside the block are set).
void start_mass_vectors(std::span<double> m_star, std::span<const double> mass, int rows,
                        int first_equation, std::span<const int> base,
                        std::span<double> mass_vectors);

}  // namespace klt
