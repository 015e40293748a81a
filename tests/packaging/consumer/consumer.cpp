// SPDX-License-Identifier: Apache-2.0
// Uses the installed library the way a caller's module does, and fails with a
// non-zero status when anything does not behave as documented. It binds a
// reference to every public constant and calls every exported function, so a
// constant or function that the shared library (on Windows the DLL's export
// table) does not give its callers fails the link.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "simulation_base/version.hpp"
#include "vantor/aligned_heap.hpp"
#include "vantor/message_exception.hpp"

// Whatever the package's compile flags hold, the consumer keeps the standard
// it was compiled for.
#if defined(CONSUMER_EXPECTED_CPLUSPLUS) && __cplusplus != CONSUMER_EXPECTED_CPLUSPLUS
#error "the package's compile flags changed the consumer's C++ standard"
#endif

namespace {

// Refuses every request, to provoke the out-of-memory exception.
class EmptyHeap final : public vantor::aligned_heap {
public:
    void* allocate(std::size_t) override { return nullptr; }
};

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Binds a reference that an optimiser cannot fold away: the constant must
// exist as an object that this program links to.
template <class T>
[[gnu::noinline]] const T& odrUse(const T& constant) {
    return constant;
}

// Every public constant bound by reference, every exported function called
// once, each with a result it must give.
void checkEveryConstantAndFunction() {
    namespace sb = simulation_base;
    namespace id = simulation_base::message_id;
    using sb::FixedVector;

    const std::size_t& alignment = odrUse(vantor::aligned_heap::alignment);
    check(alignment == 64 && std::min(vantor::aligned_heap::alignment, std::size_t{100}) == 64,
          "aligned_heap::alignment bound by reference");
    const std::size_t& argumentCount = odrUse(vantor::MessageException::argument_count);
    check(std::max(argumentCount, vantor::MessageException::argument_count) == 4,
          "MessageException::argument_count bound by reference");
    check(odrUse(sb::SparsityPattern::Diagnosis::kNone) == UINT64_MAX &&
              odrUse(sb::Tspan::Diagnosis::kNone) == static_cast<std::size_t>(-1),
          "the diagnoses' kNone bound by reference");
    const char* const* const identifiers[] = {
        &id::kFixedVectorInconsistentSize,
        &id::kSparsityPatternColumnIndexVectorInconsistentLength,
        &id::kSparsityPatternRowIndexVectorTooLong,
        &id::kSparsityPatternColumnIndexNotStartingWithZero,
        &id::kSparsityPatternColumnIndexDecreasingOrder,
        &id::kSparsityPatternColumnIndexTooLarge,
        &id::kSparsityPatternRowIndexInvalid,
        &id::kSparsityPatternRowIndexNotIncreasingOrder,
        &id::kSparsityPatternInconsistentDimensions,
        &id::kSparsityPatternCoordinateVectorsInconsistentLength,
        &id::kSparsityPatternColumnIndexInvalid,
        &id::kTspanTimePointsTooFew,
        &id::kTspanTimePointsNotUnique,
        &id::kTspanTimePointsNotMonotonic};
    bool identifiersNamed = true;
    for (const char* const* identifier : identifiers)
        identifiersNamed =
            identifiersNamed && std::strncmp(odrUse(*identifier), "simulation_base:", 16) == 0;
    check(identifiersNamed, "every message identifier");

    // The default heap, through its virtual functions.
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    void* const block = heap->allocate(100);
    check(block != nullptr && reinterpret_cast<std::uintptr_t>(block) % alignment == 0,
          "an aligned block");
    heap->release(block);
    check(vantor::aligned_heap::set_instance(heap) == heap, "set_instance");
    check(std::strcmp(vantor::bad_alloc().what(), "vantor::bad_alloc: out of memory") == 0,
          "bad_alloc()");

    // MessageException: construction, copy, assignment, accessors.
    const vantor::MessageException thrown(id::kTspanTimePointsTooFew, "a", "b", "c", "d");
    vantor::MessageException copy(thrown);
    copy = vantor::MessageException(id::kFixedVectorInconsistentSize, "", "", "", "");
    check(thrown.identifier() == id::kTspanTimePointsTooFew && thrown.argument(3) == "d" &&
              copy.identifier() == id::kFixedVectorInconsistentSize &&
              std::strcmp(copy.what(), id::kFixedVectorInconsistentSize) == 0,
          "MessageException's accessors");
    bool outOfRange = false;
    try {
        static_cast<void>(thrown.argument(argumentCount));
    } catch (const std::out_of_range&) {
        outOfRange = true;
    }
    check(outOfRange, "MessageException::argument past the last");

    // FixedVector of each element type the library stores, and its length error.
    FixedVector<double> x = FixedVector<double>::of({-1.0, 2.0, -4.0});
    FixedVector<double> y(3, 2.0);
    const FixedVector<std::int16_t> shorts(5, 7);
    check(shorts[4] == 7 && x.size() == 3, "FixedVector's element types");
    bool tooLong = false;
    try {
        const FixedVector<double> huge(SIZE_MAX / 4);
    } catch (const std::length_error& e) {
        tooLong = std::strcmp(e.what(), "vector<T> too long") == 0;
    }
    check(tooLong, "FixedVector's length error");

    // The nine kernels, and the size check they share.
    sb::dvabs(x);           // x = 1 2 4
    sb::dvmax(x, y);        // y = 2 2 4
    sb::dvdiv(x, y);        // y = 0.5 1 1
    sb::dvinv(y);           // y = 2 1 1
    sb::dvaxpy(2.0, x, y);  // y = 4 5 9
    sb::dvpow(x, 2.0);      // x = 1 4 16
    check(y[0] == 4.0 && y[1] == 5.0 && y[2] == 9.0 && x[0] == 1.0 && x[2] == 16.0,
          "the element-wise kernels");
    check(sb::dvdot(x, y) == 4.0 + 20.0 + 144.0 && sb::dvnrminf(y) == 9.0 &&
              sb::dvnrm2(FixedVector<double>::of({3.0, 4.0})) == 5.0,
          "the reductions");
    int inconsistent = 0;
    try {
        static_cast<void>(sb::dvdot(x, FixedVector<double>(2)));
    } catch (const vantor::MessageException& e) {
        inconsistent += e.identifier() == id::kFixedVectorInconsistentSize;
    }
    try {
        sb::throwInconsistentSizeException();
    } catch (const vantor::MessageException& e) {
        inconsistent += e.identifier() == id::kFixedVectorInconsistentSize;
    }
    check(inconsistent == 2, "the kernels' size error");

    // SparsityPattern, its diagnosis and its builders.
    const auto rows = FixedVector<std::int64_t>::of({0, 1});
    const auto columns = FixedVector<std::int64_t>::of({1, 0});
    const sb::SparsityPattern fromCoordinates = sb::pattern_from_coordinates(2, 2, rows, columns);
    const sb::SparsityPattern eye = sb::eye_pattern(2);
    sb::SparsityPattern pattern = sb::combine_pattern_eye(fromCoordinates);
    check(pattern == sb::full_pattern(2, 2) && pattern.isFull() && pattern.m() == 2 &&
              pattern.n() == 2 && pattern.nnz() == 4 && pattern.nzmax() >= 4 &&
              pattern.ir().size() == 4 && pattern.jc().size() == 3,
          "the pattern builders");
    sb::SparsityPattern other = sb::zero_pattern(2, 2);
    other = sb::combine_patterns(eye, sb::zero_pattern(2, 2));
    check(other == eye && other != pattern, "pattern assignment and comparison");
    swap(other, pattern);
    other.swap(pattern);
    const sb::SparsityPattern copied(pattern);
    check(copied.isFull() && !other.isFull(), "pattern swap and copy");
    const sb::SparsityPattern::Diagnosis diagnosis = sb::SparsityPattern::diagnose(
        2, 2, FixedVector<std::int64_t>::of({0, 5}), FixedVector<std::int64_t>::of({0, 1, 2}));
    check(diagnosis.identifier == id::kSparsityPatternRowIndexInvalid && diagnosis.column == 1 &&
              diagnosis.position == 1,
          "SparsityPattern::diagnose");

    // Tspan: its constructors, copy, assignment, swap and accessors.
    const sb::Tspan toTen(10.0);
    sb::Tspan span(0.0, -2.0);
    sb::Tspan points(FixedVector<double>::of({0.0, 1.0, 3.0}));
    check(toTen.first() == 0.0 && toTen.last() == 10.0 && span.direction() == -1.0 &&
              span.distance() == 2.0 && points.size() == 3,
          "Tspan's accessors");
    span = points;
    swap(span, points);
    span.swap(points);
    const sb::Tspan spanCopy(span);
    const FixedVector<double>& spanPoints = spanCopy;
    check(spanPoints.size() == 3 && spanPoints[2] == 3.0, "Tspan's copy and its points");
    const sb::Tspan::Diagnosis spanDiagnosis =
        sb::Tspan::diagnose(FixedVector<double>::of({0.0, 1.0, 1.0}));
    check(spanDiagnosis.identifier == id::kTspanTimePointsNotUnique && spanDiagnosis.index == 2,
          "Tspan::diagnose");
}

}  // namespace

int main() {
    checkEveryConstantAndFunction();

    using simulation_base::FixedVector;
    using simulation_base::SparsityPattern;

    FixedVector<std::int64_t> ir(2, 0);
    FixedVector<std::int64_t> jc(3, 0);
    ir[1] = 1;
    jc[1] = 1;
    jc[2] = 2;
    const SparsityPattern p(2, 2, ir, jc);
    check(p.nnz() == 2 && !p.isFull(), "a valid pattern");

    bool caughtMessage = false;
    try {
        jc[0] = 1;
        const SparsityPattern bad(2, 2, ir, jc);
    } catch (const vantor::MessageException& e) {
        caughtMessage =
            e.identifier() == simulation_base::message_id::kSparsityPatternColumnIndexNotStartingWithZero &&
            std::strcmp(e.what(), "simulation_base:types:SparsityPattern:ColumnIndexNotStartingWithZero") == 0;
    }
    check(caughtMessage, "MessageException caught by exact type with its identifier");

    bool caughtOutOfMemory = false;
    EmptyHeap empty;
    vantor::aligned_heap* const previous = vantor::aligned_heap::set_instance(&empty);
    try {
        const FixedVector<double> v(3, 1.0);
    } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
        caughtOutOfMemory = true;
    }
    // The same exception thrown inside the library: it matches only where
    // this program and the library share its type information.
    bool caughtFromLibrary = false;
    try {
        const simulation_base::Tspan span(0.0, 1.0);
    } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
        caughtFromLibrary = true;
    }
    vantor::aligned_heap::set_instance(previous);
    check(caughtOutOfMemory, "the out-of-memory exception caught by exact type");
    check(caughtFromLibrary, "the library's out-of-memory exception caught by exact type");

    const FixedVector<double> x(4, 3.0);
    check(simulation_base::dvdot(x, x) == 36.0, "a kernel");

    // The library found at run time is the one these headers describe.
    check(std::strcmp(simulation_base::version(), SIMULATION_BASE_VERSION_STRING) == 0 &&
              simulation_base::version_number() == SIMULATION_BASE_VERSION,
          "the loaded library has the version of the headers");

    if (failures == 0) std::printf("consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
