// Dense matrix and vector routines against hand-worked cases, including untouched storage.
#include "numeric/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "numeric/geometry.hpp"
#include "solver/dense_pencil.hpp"

namespace klt {
namespace {

// Dense routines are checked in two ways: a table of small cases, each returning its output
// storage to one comparing loop, and random symmetric matrices whose eigenvalues are compared with
// a second solver. Matrices are stored column by column, so {4, 2, 7, 6} is (4 7; 2 6). Sentinels
// and NaNs placed in the storage show up in the result if a routine writes or reads out of bounds.
constexpr double keep = 99.0;  // a sentinel the routine must not overwrite
const double nan = std::numeric_limits<double>::quiet_NaN();

struct RoutineCase {
    std::string_view name;
    // A plain function pointer, so the lambdas in the table cannot capture; each call builds fresh
    // storage.
    std::vector<double> (*run)();  // the whole output storage (and a flag where there is one)
    std::vector<double> want;
};

const RoutineCase routine_cases[] = {
    {"invert 2x2",
     [] {
         std::vector<double> a{4, 2, 7, 6};
         // The determinant is 4*6 - 7*2 = 10, giving the inverse (0.6 -0.7; -0.2 0.4). The flag
         // goes last in the result, 0 for success.
         const int flag = invert_matrix(a, 2, 2);
         a.push_back(flag);
         return a;
     },
     {0.6, -0.2, -0.7, 0.4, 0}},
    {"invert: zero leading pivot of a regular matrix sets the flag",
     [] {
         std::vector<double> a{0, 1, 1, 0};
         // This matrix is its own inverse, yet a zero first pivot must set the flag. Only the flag
         // is returned, so the case fixes nothing about what is left in the matrix.
         return std::vector<double>{static_cast<double>(invert_matrix(a, 2, 2))};
     },
     {1}},
    {"invert 3x3 inside leading dimension 5 leaves rows 4 and 5",
     [] {
         // (1 2 3; 0 1 4; 5 6 0) has the integer inverse (-24 18 5; 20 -15 -4; -5 4 1).
         std::vector<double> a{1, 0, 5, keep, keep, 2, 1, 6, keep, keep, 3, 4, 0, keep, keep};
         const int flag = invert_matrix(a, 3, 5);
         a.push_back(flag);
         return a;
     },
     {-24, 20, -5, keep, keep, 18, -15, 4, keep, keep, 5, -4, 1, keep, keep, 0}},
    {"mat_mult 2x3 by 3x1",
     [] {
         std::vector<double> c{keep, keep};
         mat_mult(std::vector<double>{1, 4, 2, 5, 3, 6}, std::vector<double>{1, 0, -1}, c, 2, 3, 1);
         return c;
     },
     {-2, -2}},
    {"mat_mult_add adds to C",
     [] {
         std::vector<double> c{10, 20, 30, 40};
         mat_mult_add(std::vector<double>{1, 3, 2, 4}, std::vector<double>{1, 0, 0, 1}, c, 2, 2, 2);
         return c;
     },
     {11, 23, 32, 44}},
    {"mat_mult with inner dimension 0 clears C",
     [] {
         std::vector<double> c{keep, keep};
         // A sum over no terms is zero, so C must be cleared, not left at the sentinel.
         mat_mult({}, {}, c, 2, 0, 1);
         return c;
     },
     {0, 0}},
    {"mat_transpose 2x3 gives 3x2 with leading dimension 3",
     [] {
         std::vector<double> b(6, keep);
         mat_transpose(std::vector<double>{1, 4, 2, 5, 3, 6}, b, 2, 3);
         return b;
     },
     {1, 2, 3, 4, 5, 6}},
    {"mat_mult_upper leaves the strict lower triangle",
     [] {
         // A = (1 2; 3 4; 5 6), B = transpose of A: C = A At.
         std::vector<double> c(9, keep);
         mat_mult_upper(std::vector<double>{1, 3, 5, 2, 4, 6}, std::vector<double>{1, 2, 3, 4, 5, 6}, c, 3,
                        2);
         return c;
     },
     {5, keep, keep, 11, 25, keep, 17, 39, 61}},
    {"mat_mult_upper_add adds on the upper triangle only",
     [] {
         std::vector<double> c{1, keep, 1, 1};
         // The products are 3, 4 and 8 on the upper triangle, each added to a 1 already there: 4,
         // 5 and 9.
         mat_mult_upper_add(std::vector<double>{1, 2}, std::vector<double>{3, 4}, c, 2, 1);
         return c;
     },
     {4, keep, 5, 9}},
    {"mat_mult_block_transform clears rows and columns past N and M",
     [] {
         // T = (0 -1 0; 1 0 0; 0 0 2) on two blocks of column 1 and one of column 2.
         std::vector<double> a{1, 2, 3, 4, 5, 6, keep, keep, 1, 0, 0, 0, 1, 0, keep, keep};
         std::vector<double> c(24, keep);
         // Each block of three rows is multiplied by T: (1, 2, 3) becomes (-2, 1, 6). C has 8 rows
         // and 3 columns but the product fills only 6 by 2, so rows 7 and 8 and column 3 must come
         // back as zeros.
         mat_mult_block_transform(a, std::vector<double>{0, 1, 0, -1, 0, 0, 0, 0, 2}, c, 6, 2, 8, 3);
         return c;
     },
     {-2, 1, 6, -5, 4, 12, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"mat_mult_block_transform neither reads nor writes past row N",
     [] {
         std::vector<double> a{1, 2, 3, 4, nan, nan};
         std::vector<double> c(6, keep);
         // Rows 1 to 3 form one block, giving 14, 32 and 50; row 4 is left over and is copied as
         // it is. Treating rows 4 to 6 as a block would pull in the NaNs, and with a last argument
         // of 0 rows 5 and 6 keep their sentinels.
         mat_mult_block_transform(a, std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}, c, 4, 1, 6, 0);
         return c;
     },
     {14, 32, 50, 4, keep, keep}},
    {"cross_product of the X and Y axes",
     [] {
         const Vec3 c = cross_product({1, 0, 0}, {0, 1, 0});
         return std::vector<double>(c.begin(), c.end());
     },
     {0, 0, 1}},
    {"cross_product of a vector with itself",
     [] {
         const Vec3 c = cross_product({2, -3, 5}, {2, -3, 5});
         return std::vector<double>(c.begin(), c.end());
     },
     {0, 0, 0}},
    {"vector_length", [] { return std::vector<double>{vector_length({3, 4, 12}), vector_length({0, 0, 0})}; },
     {13, 0}},
};

TEST(DenseRoutines, HandWorkedCases) {
    for (const auto& c : routine_cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> got = c.run();
        // The sizes must agree before the loop indexes both vectors.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12) << "entry " << i;
    }
}

TEST(DenseRoutines, SymmetricEigenvaluesMatchJacobiGradedOnesIncluded) {
    // A fixed seed gives the same matrices on each run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const int n : {1, 2, 5, 17, 40})
        for (const double grading : {1.0, 1e-6}) {
            testing::Dense d(n);
            std::vector<double> a(static_cast<std::size_t>(n) * n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j) {
                    // The exponent runs from 0 at the first entry to 2 at the last diagonal one,
                    // so a grading of 1e-6 shrinks entries down to about 1e-12, while 1.0 leaves
                    // them unscaled. The max avoids 0/0 when n is 1.
                    const double v = u(rng) * std::pow(grading, double(i + j) / std::max(n - 1, 1));
                    d(i, j) = d(j, i) = a[std::size_t(i + j * n)] = a[std::size_t(j + i * n)] = v;
                }
            const std::vector<double> want = testing::symmetric_eigenvalues(d);
            const std::vector<double> got = symmetric_eigenvalues(a, n);
            ASSERT_EQ(got.size(), want.size());
            double largest = 0;
            // The tolerance scales with the largest eigenvalue magnitude, so small eigenvalues of
            // a graded matrix are held to that absolute error, not to their own size. Values are
            // paired by index, so both solvers must return them in the same order.
            for (const double w : want) largest = std::max(largest, std::abs(w));
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], 64 * n * std::numeric_limits<double>::epsilon() * largest)
                    << n << " " << i;
        }
}

}  // namespace
}  // namespace klt
