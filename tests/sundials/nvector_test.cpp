// SPDX-License-Identifier: Apache-2.0
// The library's N_Vector as SUNDIALS and its callers meet it: a FixedVector
// wrapped without a copy, the serial vector's layout and ID, every block on
// the library's heap and given back, and refusals of null, foreign, empty
// and mismatched vectors that write nothing and say why.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>

#include "expectations.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sundials.hpp"
#include "test_heap.hpp"
#include "test_values.hpp"

namespace simulation_base::testing {
namespace {

using sundials::fixed_vector_of;
using sundials::UniqueNVector;
using sundials::wrap;

class NVector : public ::testing::Test {
protected:
    NVector() { SUNContext_Create(nullptr, &ctx_); }
    ~NVector() override { SUNContext_Free(&ctx_); }
    NVector(const NVector&) = delete;
    NVector& operator=(const NVector&) = delete;
    SUNContext ctx_ = nullptr;
};

TEST_F(NVector, AWrappedFixedVectorIsWrittenInPlaceAndOutlivesItsNVector) {
    FixedVector<double> y = doubles({1.0, 2.0, 3.0});
    {
        UniqueNVector v = wrap(y, ctx_);
        EXPECT_EQ(N_VGetVectorID(v.get()), SUNDIALS_NVEC_SERIAL);
        EXPECT_EQ(N_VIsSimulationBase(v.get()), 1);
        EXPECT_EQ(NV_DATA_S(v.get()), y.data());
        EXPECT_EQ(NV_LENGTH_S(v.get()), 3);
        EXPECT_EQ(N_VGetArrayPointer(v.get()), y.data());
        EXPECT_EQ(fixed_vector_of(v.get()), &y);
        N_VScale(2.0, v.get(), v.get());
        NV_Ith_S(v.get(), 2) = -1.0;
        EXPECT_EQ(contents(y), (std::vector<double>{2.0, 4.0, -1.0}));

        // A clone owns a vector of its own, with the same operation switches.
        N_VEnableFusedOps_SimulationBase(v.get(), SUNTRUE);
        N_Vector c = N_VClone(v.get());
        ASSERT_NE(c, nullptr);
        EXPECT_NE(fixed_vector_of(c), &y);
        EXPECT_EQ(fixed_vector_of(c)->size(), 3u);
        EXPECT_NE(c->ops->nvlinearcombination, nullptr);
        N_VDestroy(c);
    }
    EXPECT_EQ(contents(y), (std::vector<double>{2.0, 4.0, -1.0}));
}

// SUNDIALS' difference-quotient Jacobians point an empty clone at each
// column of a matrix in turn: the operations then work on that array, and a
// vector pointed away from its FixedVector keeps it and gives it back.
TEST_F(NVector, AnArrayPointedElsewhereIsWhatTheOperationsWork) {
    TestHeap heap;
    {
        double column[3] = {0.0, 0.0, 0.0};
        FixedVector<double> f = doubles({1.0, 2.0, 3.0});
        UniqueNVector x = wrap(f, ctx_);
        N_Vector empty = N_VCloneEmpty(x.get());
        N_VSetArrayPointer(column, empty);
        EXPECT_EQ(N_VGetArrayPointer(empty), column);
        N_VLinearSum(2.0, x.get(), -1.0, x.get(), empty);  // 2x - x, in the serial vector's case
        EXPECT_EQ((std::vector<double>(column, column + 3)), (std::vector<double>{1.0, 2.0, 3.0}));
        EXPECT_EQ(N_VDotProd(x.get(), empty), 14.0);
        EXPECT_EQ(fixed_vector_of(empty), nullptr);
        N_VDestroy(empty);

        N_Vector owner = N_VNew_SimulationBase(3, ctx_);
        N_VSetArrayPointer(column, owner);
        N_VScale(0.5, owner, owner);
        EXPECT_EQ(column[2], 1.5);
        EXPECT_EQ(fixed_vector_of(owner), nullptr);
        N_VDestroy(owner);

        N_Vector made = N_VMake_SimulationBase(3, column, ctx_);
        N_VConst(4.0, made);
        EXPECT_EQ(column[0], 4.0);
        N_VDestroy(made);
        EXPECT_EQ(column[1], 4.0);  // the caller's array outlives the vector
    }
    EXPECT_TRUE(allReleased(heap));
}

TEST_F(NVector, EveryBlockComesFromTheLibrarysHeapAndGoesBack) {
    TestHeap heap;
    {
        N_Vector v = N_VNew_SimulationBase(1000, ctx_);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(heap.requestCount(), 2u);  // the N_Vector with its table, the elements
        N_Vector* array = N_VCloneVectorArray(5, v);
        ASSERT_NE(array, nullptr);
        N_Vector empty = N_VCloneEmpty(v);
        EXPECT_EQ(N_VGetArrayPointer(empty), nullptr);
        EXPECT_EQ(fixed_vector_of(empty), nullptr);
        N_VDestroy(empty);
        N_VDestroyVectorArray(array, 5);
        N_VDestroy(v);
        FixedVector<double> x(4, 0.0);
        UniqueNVector w = wrap(x, ctx_);
    }
    EXPECT_TRUE(allReleased(heap));

    // No block: no vector, nothing held.
    heap.failAll(true);
    EXPECT_EQ(N_VNew_SimulationBase(8, ctx_), nullptr);
    FixedVector<double> x(0, 0.0);
    EXPECT_TRUE(throwsOutOfMemory([&] { wrap(x, ctx_); }));
    heap.failAll(false);
    heap.failRequest(2);  // the elements' block
    EXPECT_EQ(N_VNew_SimulationBase(8, ctx_), nullptr);
    EXPECT_TRUE(allReleased(heap));
}

TEST_F(NVector, BadArgumentsToTheConstructorsAreRefused) {
    EXPECT_EQ(N_VNew_SimulationBase(-1, ctx_), nullptr);
    EXPECT_EQ(N_VNew_SimulationBase(4, nullptr), nullptr);
    EXPECT_EQ(N_VNew_SimulationBase(static_cast<sunindextype>(1) << 62, ctx_), nullptr);
    FixedVector<double> x(0, 0.0);
    EXPECT_TRUE(
        throwsMessage([&] { wrap(x, nullptr); }, sundials::message_id::kNVectorNullContext));
    EXPECT_EQ(fixed_vector_of(nullptr), nullptr);
    EXPECT_EQ(N_VIsSimulationBase(nullptr), 0);
    EXPECT_EQ(N_VEnableFusedOps_SimulationBase(nullptr, SUNTRUE), -1);
}

// A refused operation: it writes nothing, reports the identifier on stderr
// and returns its failure.
struct Refusal {
    const char* case_name;
    std::function<bool(N_Vector good, N_Vector bad, N_Vector z)> call;  // true: the failure value
};

TEST_F(NVector, OperationsOnNullForeignEmptyOrMismatchedVectorsWriteNothing) {
    const std::string kSize = message_id::kFixedVectorInconsistentSize;
    const std::string kInvalid = sundials::message_id::kNVectorInvalid;
    const std::vector<Refusal> refusals = {
        {"LinearSum",
         [](N_Vector g, N_Vector b, N_Vector z) {
             N_VLinearSum(0.5, g, 2.0, b, z);
             return true;
         }},
        {"Prod",
         [](N_Vector g, N_Vector b, N_Vector z) {
             N_VProd(b, g, z);
             return true;
         }},
        {"Scale",
         [](N_Vector, N_Vector b, N_Vector z) {
             N_VScale(3.0, b, z);
             return true;
         }},
        // SUNDIALS dispatches a dot product through its second vector, which
        // here may be the foreign one: the operation is called as ours.
        {"DotProd",
         [](N_Vector g, N_Vector b, N_Vector) { return std::isnan(g->ops->nvdotprod(g, b)); }},
        {"WrmsNorm",
         [](N_Vector g, N_Vector b, N_Vector) { return std::isnan(g->ops->nvwrmsnorm(g, b)); }},
        {"InvTest", [](N_Vector, N_Vector b, N_Vector z) { return N_VInvTest(b, z) == SUNFALSE; }},
        {"LinearCombination",
         [](N_Vector g, N_Vector b, N_Vector z) {
             realtype c[3] = {1.0, 2.0, 3.0};
             N_Vector X[3] = {g, b, g};
             return z->ops->nvlinearcombination(3, c, X, z) == -1;
         }},
        {"ScaleAddMulti",
         [](N_Vector g, N_Vector b, N_Vector z) {
             realtype a[2] = {1.0, 2.0};
             N_Vector Y[2] = {g, g};
             N_Vector Z[2] = {z, b};
             return g->ops->nvscaleaddmulti(2, a, g, Y, Z) == -1;
         }},
        {"LinearSumVectorArray",
         [](N_Vector g, N_Vector b, N_Vector z) {
             N_Vector X[2] = {g, g}, Y[2] = {g, b}, Z[2] = {z, z};
             return g->ops->nvlinearsumvectorarray(2, 1.0, X, 2.0, Y, Z) == -1;
         }},
    };
    // The operand that spoils each call, and the identifier it must give.
    N_Vector serial = N_VNew_Serial(4, ctx_);
    N_Vector good = N_VNew_SimulationBase(4, ctx_);
    N_Vector shorter = N_VNew_SimulationBase(3, ctx_);
    N_Vector empty = N_VCloneEmpty(good);
    N_VEnableFusedOps_SimulationBase(good, SUNTRUE);
    N_VConst(1.0, good);
    N_VConst(1.0, shorter);
    const std::vector<std::pair<N_Vector, std::string>> spoilers = {
        {shorter, kSize}, {serial, kInvalid}, {empty, kInvalid}, {nullptr, kInvalid}};
    for (const Refusal& r : refusals) {
        for (const auto& [bad, identifier] : spoilers) {
            N_Vector z = N_VClone(good);
            N_VEnableFusedOps_SimulationBase(z, SUNTRUE);
            N_VConst(7.0, z);
            ::testing::internal::CaptureStderr();
            const bool failed = r.call(good, bad, z);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(failed) << r.case_name;
            EXPECT_NE(said.find(identifier), std::string::npos) << r.case_name << " said: " << said;
            EXPECT_NE(said.find(r.case_name), std::string::npos)
                << r.case_name << " said: " << said;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(NV_Ith_S(z, i), 7.0) << r.case_name;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(NV_Ith_S(good, i), 1.0) << r.case_name;
            N_VDestroy(z);
        }
    }
    N_VDestroy(empty);
    N_VDestroy(shorter);
    N_VDestroy(good);
    N_VDestroy(serial);
}

}  // namespace
}  // namespace simulation_base::testing
