// Assembly of element matrices into equation blocks, and the diagonal pass of each block.
#pragma once
#include <functional>
#include <span>
#include <vector>

#include "solver/equation_block.hpp"

namespace klt {

// Values per load case in the load combination table: factors of sets A..H, then three zeros.
inline constexpr int combination_slot = 11;
inline constexpr int element_load_sets = 8;

// One element as read from its stiffness record; an inactive element has an empty `upper`.
struct ElementMatrices {
    std::span<const int> location;      // equation of each freedom; 0 or less when restrained
    std::span<const double> upper;      // upper triangle by columns: (i, j), i <= j, at j(j+1)/2 + i
    std::span<const double> load_sets;  // sets A..H: set s, freedom i at s * ND + i
    std::span<const double> masses;     // lumped masses, one per freedom
};

// Splits the unpacked value vector of a stiffness record: ND(ND+1)/2 + 9 ND values.
ElementMatrices split_element_values(std::span<const int> location, std::span<const double> values);

// Two consecutive blocks assembled together; `second` is empty for the lone last block of an
// odd block count, and `mass` then holds only its NEQB values.
struct BlockPair {
    BlockView first;
    BlockView second;
    std::span<double> mass;   // diagonal mass of the pair's rows
    int equation_offset = 0;  // E: the pair's rows are equations E+1..E+2 NEQB
};

// Adds the element to the pair's rows, freedom i by freedom i, in this order per entry:
// loads  load(r, c) += F_s(i) * factor(c, s) for s = A..H,
// mass   mass(e) += m(i),
// band   band(r, LM(j) - LM(i)) += K(i, j) for j with LM(j) >= LM(i).
// combination holds combination_slot values per load case. Raises 41 when the element is
// wider than the half band the blocks were sized for.
void assemble_element(const ElementMatrices& element, std::span<const double> combination,
                      BlockPair pair);

// Where the assembly takes the active elements from, in the order of the element file: their
// count, the equations of each, and the matrices of each (valid until the next call).
struct ElementSource {
    std::size_t count = 0;
    std::function<std::span<const int>(std::size_t)> location;
    std::function<ElementMatrices(std::size_t)> matrices;
};

// For each pair of blocks, the elements with a freedom among its equations, in element order;
// pair p holds equations p * pair_equations + 1 .. (p + 1) * pair_equations.
class PairElements {
public:
    PairElements(const ElementSource& elements, int pair_count, int pair_equations);
    std::span<const std::size_t> of_pair(int p) const {
        return std::span(elements_).subspan(first_[std::size_t(p)], first_[std::size_t(p) + 1] - first_[std::size_t(p)]);
    }

private:
    std::vector<std::size_t> first_;     // where each pair's elements start, and the end
    std::vector<std::size_t> elements_;  // element indices, pair by pair
};

// Zero stiffness diagonals become 1e-20 in the first block of a pair, 1e-10 in the second.
constexpr double zero_diagonal_replacement(int block_index) {  // counted from 0
    return block_index % 2 == 0 ? 1.0e-20 : 1.0e-10;
}

// What the diagonals of the assembled matrix showed; equations are counted from 1.
struct DiagonalStats {
    double smallest_stiffness = 1.0e20;
    int smallest_stiffness_equation = 0;
    double largest_stiffness = -1.0e20;
    int largest_stiffness_equation = 0;
    double smallest_mass = 1.0e20;  // non-zero masses only
    int smallest_mass_equation = 0;
    double largest_mass = -1.0e20;
    int largest_mass_equation = 0;
    int zero_diagonals = 0;  // stiffness diagonals replaced
    int mass_order = 0;      // equations with a non-zero mass
};

// For rows up to equation_count: counts masses, replaces a zero stiffness diagonal, updates the
// extremes (first equation wins a tie), stores K - shift M on the diagonal and leaves the mass
// ratio M / (K - shift M) in `mass` (the caller keeps the masses first when it needs them).
void diagonal_pass(BlockView block, std::span<double> mass, int first_equation, int equation_count,
                   double shift, double zero_replacement, DiagonalStats& stats);

// One pair of blocks, cleared beforehand: the elements that reach it in file order, then each
// block's diagonal pass over `masses` (NEQB a block, one or two blocks), copied to `ratios` first.
// SOLVE passes the pair's own masses; a count of eigenvalues passes the masses SOLVE stored, so
// that both see the same replacements.
void assemble_pair(const ElementSource& elements, const PairElements& reaching, std::span<const double> combination,
                   const BlockPair& pair, std::span<const double> masses, std::span<double> ratios, double shift,
                   int equation_count, DiagonalStats& stats);

// The whole assembly in memory, pair by pair, each pair from the elements that reach it. On entry
// the blocks' load columns hold the nodal loads and `masses` (NEQB per block) the nodal masses; on
// return the blocks hold the band ready for factorisation, `masses` the assembled masses and
// `mass_ratios` the ratios of the diagonal pass.
DiagonalStats assemble_blocks(const ElementSource& elements,
                              std::span<const double> combination, double shift, int equation_count,
                              std::span<EquationBlock> blocks, std::span<double> masses,
                              std::span<double> mass_ratios);
// The same from elements in memory; those with an empty `upper` are inactive and left out.
DiagonalStats assemble_blocks(std::span<const ElementMatrices> elements,
                              std::span<const double> combination, double shift, int equation_count,
                              std::span<EquationBlock> blocks, std::span<double> masses,
                              std::span<double> mass_ratios);

}  // namespace klt
