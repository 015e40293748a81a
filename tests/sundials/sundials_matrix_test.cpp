// SPDX-License-Identifier: Apache-2.0
// The library's CSC SUNMatrix and Newton matrix against SUNDIALS' own sparse
// matrix and KLU: the same layout, the same bits, and the refusals.
#include <gtest/gtest.h>

#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "expectations.hpp"
#include "float_modes.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sundials_matrix.hpp"
#include "test_heap.hpp"
#include "test_values.hpp"

namespace simulation_base {
namespace {

using sundials::assemble_newton;
using sundials::csc_pattern;
using sundials::csc_values;
using sundials::make_csc_matrix;
using sundials::make_newton_matrix;
namespace ids = sundials::message_id;

using testing::bits;
using testing::patternFromPairs;

// Column 0 and 3 lack the diagonal, columns 1 and 2 hold it.
SparsityPattern holedPattern() {
    // Rows come first, then columns. Pair (0, 3) stands before (2, 2), so the list is not in
    // column order. Compressed, the column starts are 0, 1, 4, 5, 7: seven entries, a count that
    // several tests below write out as 7. The union with the identity adds (0, 0) and (3, 3) and
    // has nine.
    return patternFromPairs(4, 4, {1, 0, 1, 3, 0, 2, 2}, {0, 1, 1, 1, 3, 2, 3});
}

// Gives a test its own SUNDIALS context and the two ways of making operands: filled for the
// library's matrix, sparseCopy for the reference that SUNDIALS' own code works on. Both return a
// matrix that the test must destroy itself, before TearDown frees the context.
class SundialsMatrix : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a null context.
    void SetUp() override { ASSERT_EQ(SUNContext_Create(nullptr, &ctx), 0); }
    void TearDown() override { SUNContext_Free(&ctx); }

    // A SUNSparseMatrix holding A's structure and values.
    SUNMatrix sparseCopy(SUNMatrix A) const {
        const sunindextype n = SM_COLUMNS_S(A);
        // The last column start is the number of entries in use, which is what has to be copied.
        const sunindextype nnz = SM_INDEXPTRS_S(A)[n];
        // The capacity is at least one, so that an empty pattern does not ask for arrays of no
        // elements. The spare place does no harm to comparisons, which count entries by the last
        // column start.
        SUNMatrix S = SUNSparseMatrix(SM_ROWS_S(A), n, nnz > 0 ? nnz : 1, CSC_MAT, ctx);
        for (sunindextype c = 0; c <= n; ++c) SM_INDEXPTRS_S(S)[c] = SM_INDEXPTRS_S(A)[c];
        for (sunindextype k = 0; k < nnz; ++k) {
            SM_INDEXVALS_S(S)[k] = SM_INDEXVALS_S(A)[k];
            SM_DATA_S(S)[k] = SM_DATA_S(A)[k];
        }
        return S;
    }

    // A matrix on `pattern` with values that round when scaled.
    SUNMatrix filled(const SparsityPattern& pattern) const {
        SUNMatrix A = make_csc_matrix(pattern, ctx);
        double* v = csc_values(A);
        // The values climb in steps of 0.1 from about -0.25: the seven of the holed pattern end
        // near 0.35. Both signs occur and none is zero, so a lost sign or a skipped entry shows in
        // the bits.
        for (std::uint64_t k = 0; k < pattern.nnz(); ++k)
            v[k] = 0.1 * static_cast<double>(k + 1) - 0.35;
        return A;
    }

    SUNContext ctx = nullptr;
};

// The same structure and the same bits, read through the sparse macros.
::testing::AssertionResult sameMatrix(SUNMatrix a, SUNMatrix b) {
    // Dimensions go first, because the loops below index both matrices with the column count of a.
    if (SM_ROWS_S(a) != SM_ROWS_S(b) || SM_COLUMNS_S(a) != SM_COLUMNS_S(b))
        return ::testing::AssertionFailure() << "dimensions differ";
    const sunindextype n = SM_COLUMNS_S(a);
    for (sunindextype c = 0; c <= n; ++c) {
        if (SM_INDEXPTRS_S(a)[c] != SM_INDEXPTRS_S(b)[c])
            return ::testing::AssertionFailure() << "column start " << c << " differs";
    }
    // The column starts have been found equal by now, so the entry count of a holds for b as well.
    for (sunindextype k = 0; k < SM_INDEXPTRS_S(a)[n]; ++k) {
        if (SM_INDEXVALS_S(a)[k] != SM_INDEXVALS_S(b)[k])
            return ::testing::AssertionFailure() << "row of entry " << k << " differs";
        // Comparing bits tells 0.0 from -0.0 and lets equal NaNs match, neither of which == on
        // doubles would do.
        if (bits(SM_DATA_S(a)[k]) != bits(SM_DATA_S(b)[k]))
            return ::testing::AssertionFailure()
                   << "entry " << k << ": " << SM_DATA_S(a)[k] << " against " << SM_DATA_S(b)[k];
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SundialsMatrix, SparseCodeReadsThePatternInPlace) {
    testing::TestHeap heap;
    {
        // The pattern lives in an inner scope so that its own blocks are gone too when the heap is
        // asked for what is outstanding; otherwise zero would be the wrong number to expect.
        const SparsityPattern pattern = holedPattern();
        SUNMatrix A = make_csc_matrix(pattern, ctx);
        SUNMatrix C = SUNMatClone(A);
        for (SUNMatrix X : {A, C}) {
            EXPECT_EQ(SUNMatGetID(X), SUNMATRIX_SPARSE);
            EXPECT_EQ(SUNSparseMatrix_SparseType(X), CSC_MAT);
            EXPECT_EQ(SUNSparseMatrix_Rows(X), 4);
            EXPECT_EQ(SUNSparseMatrix_Columns(X), 4);
            EXPECT_EQ(SUNSparseMatrix_NP(X), 4);
            EXPECT_EQ(SUNSparseMatrix_NNZ(X), 7);
            // The pattern itself, shared by the clone: no copy of ir or jc.
            EXPECT_EQ(SUNSparseMatrix_IndexValues(X), csc_pattern(A).ir().data());
            EXPECT_EQ(SUNSparseMatrix_IndexPointers(X), csc_pattern(A).jc().data());
            EXPECT_EQ(SUNSparseMatrix_Data(X), csc_values(X));
            EXPECT_EQ(SUNMatIs_SimulationBase(X), 1);
        }
        EXPECT_EQ(csc_pattern(A), pattern);
        // Sharing stops at the structure: a write to the values of one matrix must not reach the
        // other.
        EXPECT_NE(csc_values(A), csc_values(C));
        long lenrw = 0, leniw = 0;
        EXPECT_EQ(SUNMatSpace(A, &lenrw, &leniw), SUNMAT_SUCCESS);
        EXPECT_EQ(lenrw, 7);
        EXPECT_EQ(leniw, 10 + 4 + 7);
        SUNMatDestroy(A);
        EXPECT_EQ(SUNSparseMatrix_IndexValues(C), csc_pattern(C).ir().data());
        EXPECT_EQ(csc_pattern(C), pattern);  // the clone keeps the pattern alive
        SUNMatDestroy(C);
    }
    EXPECT_EQ(heap.outstanding(), 0u);
    EXPECT_EQ(heap.badReleases(), 0u);
}

// Each operation on the library's matrix and on a SUNSparseMatrix holding the
// same: the same structure and bits after it, in IEEE and non-IEEE modes.
TEST_F(SundialsMatrix, OperationsGiveTheSparseMatrixsBits) {
    const SparsityPattern holed = holedPattern();
    const SparsityPattern withEye = combine_pattern_eye(holed);
    // Both entries, (1, 0) and (3, 1), are in the holed pattern, so the sum needs no new place.
    // The next pattern's (3, 0), (2, 1) and (0, 2) are all missing from it, so that sum grows from
    // 7 entries to 10.
    const SparsityPattern sub = patternFromPairs(4, 4, {1, 3}, {0, 1});
    const SparsityPattern outside = patternFromPairs(4, 4, {3, 2, 0}, {0, 1, 2});
    // One row of the table drives both sides: SUNDIALS dispatches through the matrix's own
    // operations, so the same apply runs the library's code on A and B and the sparse matrix's
    // code on their copies. The result is left in A.
    struct Operation {
        const char* name;
        const SparsityPattern* pattern;
        // Null where apply ignores B. In the copy row B is the source and A the destination, and
        // their patterns differ (7 entries against 9), so A must take over the structure of B
        // along with its values.
        const SparsityPattern* other;  // B of scaleadd and copy
        int (*apply)(SUNMatrix A, SUNMatrix B);
    };
    const Operation operations[] = {
        {"scaleaddi, whole diagonal", &withEye, nullptr,
         [](SUNMatrix A, SUNMatrix) { return SUNMatScaleAddI(-1.0 / 3.0, A); }},
        {"scaleaddi, diagonal added", &holed, nullptr,
         [](SUNMatrix A, SUNMatrix) { return SUNMatScaleAddI(-1.0 / 3.0, A); }},
        {"scaleadd, same pattern", &holed, &holed,
         [](SUNMatrix A, SUNMatrix B) { return SUNMatScaleAdd(0.7, A, B); }},
        {"scaleadd, B inside A", &holed, &sub,
         [](SUNMatrix A, SUNMatrix B) { return SUNMatScaleAdd(0.7, A, B); }},
        {"scaleadd, B outside A", &holed, &outside,
         [](SUNMatrix A, SUNMatrix B) { return SUNMatScaleAdd(0.7, A, B); }},
        {"copy", &withEye, &holed, [](SUNMatrix A, SUNMatrix B) { return SUNMatCopy(B, A); }},
    };
    for (const Operation& op : operations) {
        for (bool nonIeee : {false, true}) {
            SCOPED_TRACE(std::string(op.name) + (nonIeee ? ", non-IEEE modes" : ""));
            SUNMatrix A = filled(*op.pattern);
            csc_values(A)[1] = 2.5e-310;  // subnormal: FTZ/DAZ would change its products
            // Taken after the subnormal is stored, so that both sides start from it.
            SUNMatrix S = sparseCopy(A);
            SUNMatrix B = op.other != nullptr ? filled(*op.other) : nullptr;
            SUNMatrix SB = B != nullptr ? sparseCopy(B) : nullptr;
            int ours = 0, theirs = 0;
            {
                // The modes last until the closing brace, so the reference below is computed
                // outside them. The library's result must therefore match the ordinary IEEE one
                // even when its caller has changed the modes.
                std::optional<testing::NonIeeeModes> modes;
                if (nonIeee) modes.emplace();
                ours = op.apply(A, B);
            }
            theirs = op.apply(S, SB);
            EXPECT_EQ(ours, SUNMAT_SUCCESS);
            EXPECT_EQ(theirs, SUNMAT_SUCCESS);
            EXPECT_TRUE(sameMatrix(A, S));
            // B and SB are null in the scaleaddi rows, which SUNMatDestroy accepts.
            for (SUNMatrix X : {A, S, B, SB}) SUNMatDestroy(X);
        }
    }
}

// Zero clears the values and keeps the pattern, which is immutable (the
// sparse matrix clears its structure too, for the Jacobian to rewrite).
TEST_F(SundialsMatrix, ZeroKeepsThePattern) {
    SUNMatrix A = filled(holedPattern());
    EXPECT_EQ(SUNMatZero(A), SUNMAT_SUCCESS);
    EXPECT_EQ(csc_pattern(A), holedPattern());
    // The bit comparison demands +0.0: multiplying by zero instead of storing it would leave -0.0
    // in the entries that were negative.
    for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(bits(csc_values(A)[k]), bits(0.0));
    SUNMatDestroy(A);
}

TEST_F(SundialsMatrix, MatvecGivesTheSparseMatrixsBits) {
    // Three rows and four columns, so that mixing up the lengths of input and output cannot go
    // unnoticed. Rows 0 and 2 each gather two products, row 1 likewise, so the sums depend on
    // rounding.
    SUNMatrix A = filled(patternFromPairs(3, 4, {0, 2, 1, 0, 2, 1}, {0, 0, 1, 2, 2, 3}));
    SUNMatrix S = sparseCopy(A);
    N_Vector x = N_VNew_Serial(4, ctx);
    N_Vector y = N_VNew_Serial(3, ctx);
    N_Vector z = N_VNew_Serial(3, ctx);
    for (sunindextype i = 0; i < 4; ++i) NV_Ith_S(x, i) = 1.0 / static_cast<double>(i + 3);
    // A product that added to y instead of overwriting it would carry the -5 into the result.
    N_VConst(-5.0, y);
    EXPECT_EQ(SUNMatMatvec(A, x, y), SUNMAT_SUCCESS);
    EXPECT_EQ(SUNMatMatvec(S, x, z), SUNMAT_SUCCESS);
    for (sunindextype i = 0; i < 3; ++i) EXPECT_EQ(bits(NV_Ith_S(y, i)), bits(NV_Ith_S(z, i)));
    // Lengths that do not fit, and y the same vector as x: refused, y untouched.
    N_VConst(-5.0, y);
    EXPECT_EQ(SUNMatMatvec(A, y, y), SUNMAT_ILL_INPUT);
    EXPECT_EQ(SUNMatMatvec(A, x, x), SUNMAT_ILL_INPUT);
    // Here y is the input, with 3 elements where the matrix has 4 columns.
    EXPECT_EQ(SUNMatMatvec(A, y, z), SUNMAT_ILL_INPUT);
    EXPECT_EQ(SUNMatMatvec(A, x, nullptr), SUNMAT_ILL_INPUT);
    EXPECT_EQ(NV_Ith_S(y, 0), -5.0);
    for (N_Vector v : {x, y, z}) N_VDestroy(v);
    SUNMatDestroy(A);
    SUNMatDestroy(S);
}

// M = I - gamma * J against CVODE's own way, SUNMatScaleAddI(-gamma, J) on a
// SUNSparseMatrix, then KLU on both: the same bits.
TEST_F(SundialsMatrix, NewtonMatrixIsScaleAddIAndKluSolvesIt) {
    const std::int64_t n = 40;
    std::vector<std::int64_t> rows, cols;
    for (std::int64_t c = 0; c < n; ++c) {
        // Column 5 gets rows 2, 6 and 12; column 0 keeps 1 and 7, since -3 is clipped. That makes
        // 37 + 39 + 33 = 109 entries, and the Newton pattern adds the 40 of the diagonal.
        for (std::int64_t r : {c - 3, c + 1, c + 7}) {  // no diagonal
            if (r >= 0 && r < n) rows.push_back(r), cols.push_back(c);
        }
    }
    const SparsityPattern jp =
        pattern_from_coordinates(n, n, FixedVector<std::int64_t>(rows.begin(), rows.end()),
                                 FixedVector<std::int64_t>(cols.begin(), cols.end()));
    SUNMatrix J = filled(jp);
    // Made once and assembled again for each gamma below, so values left from the previous round
    // must not show through.
    SUNMatrix M = make_newton_matrix(J);
    EXPECT_EQ(csc_pattern(M), combine_pattern_eye(jp));
    N_Vector b = N_VNew_Serial(n, ctx);
    N_Vector x = N_VNew_Serial(n, ctx);
    N_Vector xs = N_VNew_Serial(n, ctx);
    for (std::int64_t i = 0; i < n; ++i) NV_Ith_S(b, i) = static_cast<double>(i % 5) - 1.5;
    // Scaling by 0.25 is exact for these values, while 1/3 and 3 make the products round;
    // agreement in bits then also covers the rounding.
    for (double gamma : {0.25, 1.0 / 3.0, 3.0}) {
        SCOPED_TRACE(gamma);
        // SUNMatScaleAddI overwrites its matrix and here has to insert the whole diagonal, so the
        // reference starts from a new copy of J each time. This relies on assemble_newton leaving
        // J alone.
        SUNMatrix S = sparseCopy(J);
        ASSERT_EQ(SUNMatScaleAddI(-gamma, S), SUNMAT_SUCCESS);
        assemble_newton(gamma, J, M);
        EXPECT_TRUE(sameMatrix(M, S));
        // Fresh solvers: a second setup refactors on the first one's pivots.
        SUNLinearSolver ours = SUNLinSol_KLU(x, M, ctx);
        SUNLinearSolver theirs = SUNLinSol_KLU(xs, S, ctx);
        ASSERT_NE(ours, nullptr);
        // Setup factors the matrix and has to come before the solve, which uses those factors. The
        // 0.0 given to the solve is a tolerance, of no use to a direct solver.
        ASSERT_EQ(SUNLinSolSetup(ours, M), 0);
        ASSERT_EQ(SUNLinSolSetup(theirs, S), 0);
        ASSERT_EQ(SUNLinSolSolve(ours, M, x, b, 0.0), 0);
        ASSERT_EQ(SUNLinSolSolve(theirs, S, xs, b, 0.0), 0);
        for (std::int64_t i = 0; i < n; ++i) EXPECT_EQ(bits(NV_Ith_S(x, i)), bits(NV_Ith_S(xs, i)));
        SUNLinSolFree(theirs);
        SUNLinSolFree(ours);
        SUNMatDestroy(S);
    }
    for (N_Vector v : {b, x, xs}) N_VDestroy(v);
    SUNMatDestroy(M);
    SUNMatDestroy(J);
}

// Re-assembly for a new gamma, and scaleaddi on the Newton pattern, reuse the
// pattern and the values: no heap request.
TEST_F(SundialsMatrix, ReassemblyMakesNoHeapRequest) {
    testing::TestHeap heap;
    SUNMatrix J = filled(holedPattern());
    SUNMatrix M = make_newton_matrix(J);
    // Equal to the pattern of M in content but built separately, so the assembly into K has to
    // recognise it as the Newton pattern of J without allocating.
    SUNMatrix K = filled(combine_pattern_eye(holedPattern()));  // the same pattern, made apart
    // Building the three matrices made requests of its own; clearing here leaves the loop's alone
    // to be counted.
    heap.clearEvents();
    for (double gamma : {0.5, 0.25, 1e-3}) {
        assemble_newton(gamma, J, M);
        EXPECT_EQ(SUNMatAssembleNewton_SimulationBase(gamma, J, K), SUNMAT_SUCCESS);
        EXPECT_TRUE(sameMatrix(M, K));
        // K already holds the whole diagonal, so this can work in place. Its altered values do not
        // matter afterwards: the copy from M replaces them.
        EXPECT_EQ(SUNMatScaleAddI(-gamma, K), SUNMAT_SUCCESS);
        EXPECT_EQ(SUNMatCopy(M, K), SUNMAT_SUCCESS);
    }
    EXPECT_EQ(heap.requestCount(), 0u);
    for (SUNMatrix X : {J, M, K}) SUNMatDestroy(X);
    EXPECT_EQ(heap.outstanding(), 0u);
}

TEST_F(SundialsMatrix, RefusalsChangeNothing) {
    testing::TestHeap heap;
    SUNMatrix J = filled(holedPattern());
    SUNMatrix M = make_newton_matrix(J);
    // The right size but the wrong pattern, which separates the Newton pattern check from a check
    // of dimensions.
    SUNMatrix other = filled(eye_pattern(4));
    SUNMatrix rectangular = filled(patternFromPairs(4, 3, {0, 1, 3}, {0, 1, 2}));
    SUNMatrix sparse = sparseCopy(J);
    SUNMatrix dense = SUNDenseMatrix(4, 4, ctx);
    // M is the target or an operand in many of the refused calls, so its values are compared with
    // this snapshot after them.
    const std::vector<double> before(csc_values(M), csc_values(M) + csc_pattern(M).nnz());

    EXPECT_THROWS_MESSAGE(make_newton_matrix(nullptr), ids::kMatrixNotLibraryMatrix);
    EXPECT_THROWS_MESSAGE(make_newton_matrix(sparse), ids::kMatrixNotLibraryMatrix);
    // A 4-by-3 pattern cannot be united with an identity, so the refusal is about dimensions and
    // not about the kind of matrix.
    EXPECT_THROWS_MESSAGE(make_newton_matrix(rectangular),
                          simulation_base::message_id::kSparsityPatternInconsistentDimensions);
    EXPECT_THROWS_MESSAGE(assemble_newton(0.5, sparse, M), ids::kMatrixNotLibraryMatrix);
    EXPECT_THROWS_MESSAGE(assemble_newton(0.5, J, dense), ids::kMatrixNotLibraryMatrix);
    EXPECT_THROWS_MESSAGE(assemble_newton(0.5, J, other), ids::kMatrixNotNewtonPattern);
    // J is no Newton matrix for itself: it lacks the diagonal in columns 0 and 3.
    EXPECT_THROWS_MESSAGE(assemble_newton(0.5, J, J), ids::kMatrixNotNewtonPattern);
    EXPECT_THROWS_MESSAGE(csc_pattern(sparse), ids::kMatrixNotLibraryMatrix);
    EXPECT_THROWS_MESSAGE(make_csc_matrix(eye_pattern(2), nullptr), ids::kMatrixNullContext);
    // The C entry points meet the same conditions but answer with null or SUNMAT_ILL_INPUT, where
    // the C++ functions above throw.
    EXPECT_EQ(SUNMatNewNewton_SimulationBase(rectangular), nullptr);
    EXPECT_EQ(SUNMatAssembleNewton_SimulationBase(0.5, J, other), SUNMAT_ILL_INPUT);
    EXPECT_EQ(SUNMatAssembleNewton_SimulationBase(0.5, nullptr, M), SUNMAT_ILL_INPUT);
    EXPECT_EQ(SUNMatIs_SimulationBase(sparse), 0);
    EXPECT_EQ(SUNMatIs_SimulationBase(nullptr), 0);
    // Operations on matrices of other sizes or kinds.
    EXPECT_EQ(SUNMatCopy(M, rectangular), SUNMAT_ILL_INPUT);
    EXPECT_EQ(SUNMatCopy(M, sparse), SUNMAT_ILL_INPUT);
    EXPECT_EQ(SUNMatScaleAdd(2.0, M, rectangular), SUNMAT_ILL_INPUT);
    EXPECT_EQ(SUNMatScaleAdd(2.0, M, dense), SUNMAT_ILL_INPUT);
    SUNMatrix wide = filled(patternFromPairs(2, 3, {0}, {2}));  // no identity of its shape
    EXPECT_EQ(SUNMatScaleAddI(2.0, wide), SUNMAT_ILL_INPUT);
    SUNMatDestroy(wide);
    const std::vector<double> after(csc_values(M), csc_values(M) + csc_pattern(M).nnz());
    EXPECT_EQ(after, before);

    // Malformed arrays from C: NULL, nothing kept.
    const sunindextype goodJc[] = {0, 1, 2}, goodIr[] = {0, 1};
    // Starts 0, 2, 1 would give the second column -1 entries. Rows 1, 0 are out of order only
    // within one column, hence twoInColumn, which puts both in the first; with goodJc they would
    // be one to a column and valid.
    const sunindextype decreasing[] = {0, 2, 1}, unsorted[] = {1, 0};
    const sunindextype twoInColumn[] = {0, 2, 2};
    // Accepting the sound arrays first shows that the refusals below come from what each call
    // changes.
    SUNMatrix good = SUNMatNewCSC_SimulationBase(2, 2, goodJc, goodIr, ctx);
    EXPECT_NE(good, nullptr);
    SUNMatDestroy(good);
    EXPECT_EQ(SUNMatNewCSC_SimulationBase(2, 2, decreasing, goodIr, ctx), nullptr);
    EXPECT_EQ(SUNMatNewCSC_SimulationBase(2, 2, twoInColumn, unsorted, ctx), nullptr);
    // With a single row, the row index 1 in goodIr is out of range.
    EXPECT_EQ(SUNMatNewCSC_SimulationBase(1, 2, goodJc, goodIr, ctx), nullptr);
    EXPECT_EQ(SUNMatNewCSC_SimulationBase(2, 2, nullptr, goodIr, ctx), nullptr);
    EXPECT_EQ(SUNMatNewCSC_SimulationBase(2, 2, goodJc, nullptr, ctx), nullptr);
    EXPECT_EQ(SUNMatNewCSC_SimulationBase(-1, 2, goodJc, goodIr, ctx), nullptr);
    EXPECT_EQ(SUNMatNewCSC_SimulationBase(2, 2, goodJc, goodIr, nullptr), nullptr);

    for (SUNMatrix X : {J, M, other, rectangular, sparse, dense}) SUNMatDestroy(X);
    EXPECT_EQ(heap.outstanding(), 0u);
}

// Every heap request of the operations that build, refused in turn: the
// operation fails cleanly, its operand is as it was, nothing is left behind.
TEST_F(SundialsMatrix, OutOfMemoryLeavesEverythingAsItWas) {
    testing::TestHeap heap;
    SUNMatrix J = filled(holedPattern());
    const std::vector<double> before(csc_values(J), csc_values(J) + 7);
    struct Building {
        const char* name;
        // The last operation works on j in place and leaves made null, so success is told by the
        // return value and not by made.
        bool (*run)(SUNMatrix j, SUNMatrix& made);  // true on success
    };
    // The order matters: once the last operation succeeds, J has nine entries and new values, and
    // it would no longer match the pattern and the snapshot that the others are checked against.
    const Building buildings[] = {
        {"newton",
         [](SUNMatrix j, SUNMatrix& made) {
             made = SUNMatNewNewton_SimulationBase(j);
             return made != nullptr;
         }},
        {"clone",
         [](SUNMatrix j, SUNMatrix& made) {
             // The op itself: SUNDIALS' SUNMatClone writes through the null
             // pointer a failed clone returns.
             made = j->ops->clone(j);
             return made != nullptr;
         }},
        {"scaleaddi adding the diagonal",
         [](SUNMatrix j, SUNMatrix&) { return SUNMatScaleAddI(2.0, j) == SUNMAT_SUCCESS; }},
    };
    for (const Building& b : buildings) {
        // Request k fails in round k, and the first round that succeeds has gone past the last
        // request. An operation making two requests fails for k = 1 and 2 and ends the loop at 3.
        for (std::size_t k = 1;; ++k) {
            SCOPED_TRACE(std::string(b.name) + ", request " + std::to_string(k));
            SUNMatrix made = nullptr;
            heap.failRequest(k);
            const bool succeeded = b.run(J, made);
            // Switched off before the checks, since holedPattern below builds a pattern and must
            // not meet the planned failure.
            heap.failRequest(0);
            SUNMatDestroy(made);
            if (succeeded) break;
            EXPECT_EQ(csc_pattern(J), holedPattern());
            EXPECT_EQ(std::vector<double>(csc_values(J), csc_values(J) + 7), before);
            // Stops the test if an operation keeps failing, as the loop has no other bound.
            ASSERT_LT(k, 20u);
        }
    }
    SUNMatDestroy(J);
    EXPECT_EQ(heap.outstanding(), 0u);
}

}  // namespace
}  // namespace simulation_base
