// SPDX-License-Identifier: Apache-2.0
// The CSC SUNMatrix on a shared SparsityPattern, its SUNDIALS operations and
// the Newton matrix. sundials_matrix.h says how SUNDIALS' sparse code reads it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "ieee_mode.hpp"
#include "newton_assembly.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sundials_matrix.hpp"
#include "vantor/message_exception.hpp"

namespace simulation_base::sundials {

namespace message_id {
const char* const kMatrixNotLibraryMatrix = "simulation_base:sundials:Matrix:NotLibraryMatrix";
const char* const kMatrixNotNewtonPattern = "simulation_base:sundials:Matrix:NotNewtonPattern";
const char* const kMatrixNullContext = "simulation_base:sundials:Matrix:NullContext";
}  // namespace message_id

namespace {

static_assert(std::is_same_v<sunindextype, std::int64_t>,
              "the matrix points SUNDIALS at a pattern's int64_t ir and jc: sunindextype must be "
              "int64_t (SUNDIALS built with 64-bit indices)");
static_assert(std::is_same_v<realtype, double>, "the matrix holds doubles");

[[noreturn]] void reject(const char* identifier) {
    throw vantor::MessageException(identifier, std::string(), std::string(), std::string(),
                                   std::string());
}

// An immutable pattern shared by the matrices on it, and whether it holds the
// whole diagonal (then scaleaddi and the Newton matrix need no new pattern).
struct SharedPattern {
    explicit SharedPattern(const SparsityPattern& p)
        : pattern(p), diagonalComplete(sundials_detail::has_complete_diagonal(pattern)) {}
    std::atomic<std::size_t> references{1};
    const SparsityPattern pattern;
    const bool diagonalComplete;
};

// One reference to a SharedPattern (or none).
class PatternShare {
public:
    PatternShare() noexcept = default;
    // Takes over the reference that `adopted` comes with.
    explicit PatternShare(SharedPattern* adopted) noexcept : shared_(adopted) {}
    PatternShare(const PatternShare& other) noexcept : shared_(other.shared_) {
        if (shared_ != nullptr) shared_->references.fetch_add(1, std::memory_order_relaxed);
    }
    PatternShare(PatternShare&& other) noexcept : shared_(other.shared_) {
        other.shared_ = nullptr;
    }
    PatternShare& operator=(PatternShare other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~PatternShare() {
        if (shared_ != nullptr && shared_->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete shared_;
    }
    SharedPattern* get() const noexcept { return shared_; }
    const SparsityPattern& pattern() const noexcept { return shared_->pattern; }

private:
    SharedPattern* shared_ = nullptr;
};

PatternShare sharePattern(const SparsityPattern& p) { return PatternShare(new SharedPattern(p)); }

struct CscMatrix;

// What SUNMatrix::content points at. Its first member is the content of a
// SUNSparseMatrix, so SUNDIALS' cast of the pointer to
// SUNMatrixContent_Sparse reads that member (standard layout: a pointer to
// the struct is a pointer to its first member).
struct Content {
    _SUNMatrixContent_Sparse sparse;
    CscMatrix* owner;
};
static_assert(std::is_standard_layout_v<Content>, "SUNDIALS reads Content as its sparse content");
static_assert(offsetof(Content, sparse) == 0, "SUNDIALS reads Content as its sparse content");

struct CscMatrix {
    // Takes v's block over (a FixedVector's move would copy it).
    CscMatrix(PatternShare p, PatternShare source, FixedVector<double>& v)
        : pattern(std::move(p)), newtonSource(std::move(source)), values(0) {
        values.swap(v);
        publish();
    }
    CscMatrix(const CscMatrix&) = delete;
    CscMatrix& operator=(const CscMatrix&) = delete;

    // The sparse content fields from the pattern and the values.
    void publish() noexcept {
        const SparsityPattern& p = pattern.pattern();
        _SUNMatrixContent_Sparse& s = content.sparse;
        s.M = static_cast<sunindextype>(p.m());
        s.N = static_cast<sunindextype>(p.n());
        s.NNZ = static_cast<sunindextype>(p.nzmax());
        s.NP = s.N;
        s.data = values.data();
        s.sparsetype = CSC_MAT;
        // SUNDIALS declares the index arrays mutable; the pattern's are not
        // written by anything that keeps to sundials_matrix.h.
        s.indexvals = const_cast<sunindextype*>(p.ir().data());
        s.indexptrs = const_cast<sunindextype*>(p.jc().data());
        s.rowvals = &s.indexvals;
        s.colptrs = &s.indexptrs;
        s.colvals = nullptr;
        s.rowptrs = nullptr;
        content.owner = this;
    }

    // A new pattern and its values, which this matrix takes over.
    void adopt(PatternShare p, PatternShare source, FixedVector<double>& v) noexcept {
        pattern = std::move(p);
        newtonSource = std::move(source);
        values.swap(v);
        publish();
    }

    Content content{};
    PatternShare pattern;
    // For a Newton matrix: the pattern J had when this matrix was made for it.
    PatternShare newtonSource;
    FixedVector<double> values;
};

SUNMatrix_ID getId(SUNMatrix) { return SUNMATRIX_SPARSE; }

// A SUNMatrix and its operations table, zeroed, from the C heap as
// SUNMatNewEmpty makes them (so SUNMatFreeEmpty could free them too); the
// component calls no SUNDIALS function. nullptr when either gets no block.
SUNMatrix newEmptyMatrix(SUNContext sunctx) noexcept {
    auto* A = static_cast<SUNMatrix>(std::calloc(1, sizeof(_generic_SUNMatrix)));
    if (A == nullptr) return nullptr;
    A->ops = static_cast<SUNMatrix_Ops>(std::calloc(1, sizeof(_generic_SUNMatrix_Ops)));
    if (A->ops == nullptr) {
        std::free(A);
        return nullptr;
    }
    A->sunctx = sunctx;
    return A;
}

void freeEmptyMatrix(SUNMatrix A) noexcept {
    std::free(A->ops);
    std::free(A);
}
SUNMatrix cloneOp(SUNMatrix A);
void destroyOp(SUNMatrix A);
int zeroOp(SUNMatrix A);
int copyOp(SUNMatrix A, SUNMatrix B);
int scaleAddOp(realtype c, SUNMatrix A, SUNMatrix B);
int scaleAddIdentityOp(realtype c, SUNMatrix A);
int matvecOp(SUNMatrix A, N_Vector x, N_Vector y);
int spaceOp(SUNMatrix A, long int* lenrw, long int* leniw);

// This library's matrix behind A, or nullptr: A's clone operation tells.
CscMatrix* library(SUNMatrix A) noexcept {
    if (A == nullptr || A->ops == nullptr || A->ops->clone != &cloneOp || A->content == nullptr)
        return nullptr;
    return static_cast<Content*>(A->content)->owner;
}

CscMatrix& libraryOrThrow(SUNMatrix A) {
    CscMatrix* m = library(A);
    if (m == nullptr) reject(message_id::kMatrixNotLibraryMatrix);
    return *m;
}

// A SUNMatrix for a new CscMatrix on p, values zero.
SUNMatrix makeMatrix(PatternShare p, PatternShare source, SUNContext sunctx) {
    if (sunctx == nullptr) reject(message_id::kMatrixNullContext);
    FixedVector<double> values(static_cast<std::size_t>(p.pattern().nzmax()), 0.0);
    std::unique_ptr<CscMatrix> m(new CscMatrix(std::move(p), std::move(source), values));
    SUNMatrix A = newEmptyMatrix(sunctx);
    if (A == nullptr) throw std::bad_alloc();
    A->ops->getid = getId;
    A->ops->clone = cloneOp;
    A->ops->destroy = destroyOp;
    A->ops->zero = zeroOp;
    A->ops->copy = copyOp;
    A->ops->scaleadd = scaleAddOp;
    A->ops->scaleaddi = scaleAddIdentityOp;
    A->ops->matvecsetup = nullptr;
    A->ops->matvec = matvecOp;
    A->ops->space = spaceOp;
    A->content = &m.release()->content;
    return A;
}

// Runs an operation for SUNDIALS' C callers: a storage error is
// SUNMAT_MEM_FAIL, a refusal SUNMAT_ILL_INPUT; nothing escapes.
template <class Operation>
int guarded(Operation&& operation) noexcept {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return SUNMAT_MEM_FAIL;
    } catch (const std::length_error&) {
        return SUNMAT_MEM_FAIL;
    } catch (...) {
        return SUNMAT_ILL_INPUT;
    }
}

SUNMatrix cloneOp(SUNMatrix A) {
    CscMatrix* m = library(A);
    if (m == nullptr) return nullptr;
    try {
        return makeMatrix(m->pattern, m->newtonSource, A->sunctx);
    } catch (...) {
        return nullptr;
    }
}

void destroyOp(SUNMatrix A) {
    if (A == nullptr) return;
    delete library(A);
    A->content = nullptr;
    freeEmptyMatrix(A);
}

int zeroOp(SUNMatrix A) {
    CscMatrix* m = library(A);
    if (m == nullptr) return SUNMAT_ILL_INPUT;
    m->values.fill(0.0);
    return SUNMAT_SUCCESS;
}

bool samePattern(const CscMatrix& a, const CscMatrix& b) noexcept {
    return a.pattern.get() == b.pattern.get() || a.pattern.pattern() == b.pattern.pattern();
}

// B = A: the values, and A's pattern when B's is another.
int copyOp(SUNMatrix A, SUNMatrix B) {
    CscMatrix* a = library(A);
    CscMatrix* b = library(B);
    if (a == nullptr || b == nullptr) return SUNMAT_ILL_INPUT;
    if (a->pattern.pattern().m() != b->pattern.pattern().m() ||
        a->pattern.pattern().n() != b->pattern.pattern().n())
        return SUNMAT_ILL_INPUT;
    if (a == b) return SUNMAT_SUCCESS;
    if (samePattern(*a, *b)) {
        const std::size_t count = a->values.size();
        for (std::size_t k = 0; k < count; ++k) b->values[k] = a->values[k];
        return SUNMAT_SUCCESS;
    }
    return guarded([&] {
        FixedVector<double> values(a->values);
        b->adopt(a->pattern, a->newtonSource, values);
        return SUNMAT_SUCCESS;
    });
}

// A CSC matrix read through the sparse content macros: this library's or a
// SUNSparseMatrix, which share the layout.
struct CscView {
    std::int64_t m, n;
    const sunindextype* jc;
    const sunindextype* ir;
    const double* values;
};

bool viewOf(SUNMatrix B, CscView& view) noexcept {
    if (B == nullptr || B->ops == nullptr || B->ops->getid == nullptr || B->content == nullptr ||
        B->ops->getid(B) != SUNMATRIX_SPARSE || SM_SPARSETYPE_S(B) != CSC_MAT)
        return false;
    view =
        CscView{SM_ROWS_S(B), SM_COLUMNS_S(B), SM_INDEXPTRS_S(B), SM_INDEXVALS_S(B), SM_DATA_S(B)};
    return true;
}

// Whether every entry of b lies in a's pattern.
bool containedIn(const CscView& b, const SparsityPattern& a) noexcept {
    const std::int64_t* ar = a.ir().data();
    const std::int64_t* ajc = a.jc().data();
    for (std::int64_t c = 0; c < b.n; ++c) {
        std::int64_t k = ajc[c];
        const std::int64_t kEnd = ajc[c + 1];
        for (std::int64_t q = b.jc[c]; q < b.jc[c + 1]; ++q) {
            while (k < kEnd && ar[k] < b.ir[q]) ++k;
            if (k == kEnd || ar[k] != b.ir[q]) return false;
            ++k;
        }
    }
    return true;
}

// out = c * a + b over the pattern `target`, which holds both a's and b's
// entries: c * a where b has none, b where a has none. out may be a's values
// when target is a's pattern.
void mergeScaleAdd(double c, const SparsityPattern& a, const double* av, const CscView& b,
                   const SparsityPattern& target, double* out) noexcept {
    const std::int64_t* ar = a.ir().data();
    const std::int64_t* ajc = a.jc().data();
    const std::int64_t* tr = target.ir().data();
    const std::int64_t* tjc = target.jc().data();
    for (std::int64_t col = 0; col < b.n; ++col) {
        std::int64_t k = ajc[col];
        std::int64_t q = b.jc[col];
        for (std::int64_t t = tjc[col]; t < tjc[col + 1]; ++t) {
            const bool inA = k < ajc[col + 1] && ar[k] == tr[t];
            const bool inB = q < b.jc[col + 1] && b.ir[q] == tr[t];
            if (inA && inB) {
                out[t] = c * av[k++] + b.values[q++];
            } else if (inA) {
                out[t] = c * av[k++];
            } else {
                out[t] = b.values[q++];
            }
        }
    }
}

// A = c * A + B.
int scaleAddOp(realtype c, SUNMatrix A, SUNMatrix B) {
    CscMatrix* a = library(A);
    CscView b{};
    if (a == nullptr || !viewOf(B, b)) return SUNMAT_ILL_INPUT;
    const SparsityPattern& ap = a->pattern.pattern();
    if (static_cast<std::uint64_t>(b.m) != ap.m() || static_cast<std::uint64_t>(b.n) != ap.n())
        return SUNMAT_ILL_INPUT;
    return detail::inIeeeMode([&]() noexcept {
        CscMatrix* bm = library(B);
        if (bm != nullptr && samePattern(*a, *bm)) {
            const std::size_t count = static_cast<std::size_t>(ap.nnz());
            for (std::size_t k = 0; k < count; ++k) a->values[k] = c * a->values[k] + b.values[k];
            return SUNMAT_SUCCESS;
        }
        if (containedIn(b, ap)) {
            mergeScaleAdd(c, ap, a->values.data(), b, ap, a->values.data());
            return SUNMAT_SUCCESS;
        }
        // B has entries outside A's pattern: A moves onto the union.
        return guarded([&] {
            const auto bnnz = static_cast<std::size_t>(b.jc[b.n]);
            const SparsityPattern bp(static_cast<std::uint64_t>(b.m),
                                     static_cast<std::uint64_t>(b.n),
                                     FixedVector<std::int64_t>(b.ir, b.ir + bnnz),
                                     FixedVector<std::int64_t>(b.jc, b.jc + b.n + 1));
            PatternShare unionShare = sharePattern(combine_patterns(ap, bp));
            FixedVector<double> values(static_cast<std::size_t>(unionShare.pattern().nzmax()), 0.0);
            mergeScaleAdd(c, ap, a->values.data(), b, unionShare.pattern(), values.data());
            a->adopt(std::move(unionShare), PatternShare(), values);
            return SUNMAT_SUCCESS;
        });
    });
}

// A = c * A + I.
int scaleAddIdentityOp(realtype c, SUNMatrix A) {
    CscMatrix* a = library(A);
    if (a == nullptr) return SUNMAT_ILL_INPUT;
    return detail::inIeeeMode([&]() noexcept {
        const SparsityPattern& ap = a->pattern.pattern();
        if (a->pattern.get()->diagonalComplete) {
            const std::int64_t* ar = ap.ir().data();
            const std::int64_t* ajc = ap.jc().data();
            double* v = a->values.data();
            const auto columns = static_cast<std::int64_t>(ap.n());
            for (std::int64_t col = 0; col < columns; ++col) {
                for (std::int64_t k = ajc[col]; k < ajc[col + 1]; ++k)
                    v[k] = ar[k] == col ? c * v[k] + 1.0 : c * v[k];
            }
            return SUNMAT_SUCCESS;
        }
        // The diagonal is incomplete: A moves onto combine_pattern_eye of its pattern.
        return guarded([&] {
            PatternShare withEye = sharePattern(combine_pattern_eye(ap));
            const SparsityPattern& wp = withEye.pattern();
            FixedVector<double> values(static_cast<std::size_t>(wp.nzmax()), 0.0);
            const std::int64_t* ar = ap.ir().data();
            const std::int64_t* ajc = ap.jc().data();
            const std::int64_t* wr = wp.ir().data();
            const std::int64_t* wjc = wp.jc().data();
            const auto columns = static_cast<std::int64_t>(ap.n());
            for (std::int64_t col = 0; col < columns; ++col) {
                std::int64_t k = ajc[col];
                for (std::int64_t t = wjc[col]; t < wjc[col + 1]; ++t) {
                    const bool inA = k < ajc[col + 1] && ar[k] == wr[t];
                    const double scaled = inA ? c * a->values[static_cast<std::size_t>(k++)] : 0.0;
                    values[static_cast<std::size_t>(t)] =
                        wr[t] == col ? (inA ? scaled + 1.0 : 1.0) : scaled;
                }
            }
            // A square matrix's new pattern is combine_pattern_eye of its old one:
            // the Newton pattern of a Jacobian on the old pattern.
            PatternShare source = ap.m() == ap.n() ? a->pattern : PatternShare();
            a->adopt(std::move(withEye), std::move(source), values);
            return SUNMAT_SUCCESS;
        });
    });
}

double* arrayOf(N_Vector v) noexcept {
    if (v == nullptr || v->ops == nullptr || v->ops->nvgetarraypointer == nullptr ||
        v->ops->nvgetlength == nullptr)
        return nullptr;
    return v->ops->nvgetarraypointer(v);
}

// y = A x, column by column as the sparse matrix does: y[r] += a(r, c) * x[c].
int matvecOp(SUNMatrix A, N_Vector x, N_Vector y) {
    CscMatrix* a = library(A);
    double* xv = arrayOf(x);
    double* yv = arrayOf(y);
    if (a == nullptr || xv == nullptr || yv == nullptr || xv == yv) return SUNMAT_ILL_INPUT;
    const SparsityPattern& ap = a->pattern.pattern();
    if (static_cast<std::uint64_t>(x->ops->nvgetlength(x)) != ap.n() ||
        static_cast<std::uint64_t>(y->ops->nvgetlength(y)) != ap.m())
        return SUNMAT_ILL_INPUT;
    return detail::inIeeeMode([&]() noexcept {
        const std::int64_t* ar = ap.ir().data();
        const std::int64_t* ajc = ap.jc().data();
        const double* v = a->values.data();
        const auto rows = static_cast<std::int64_t>(ap.m());
        const auto columns = static_cast<std::int64_t>(ap.n());
        for (std::int64_t r = 0; r < rows; ++r) yv[r] = 0.0;
        for (std::int64_t col = 0; col < columns; ++col) {
            const double xc = xv[col];
            for (std::int64_t k = ajc[col]; k < ajc[col + 1]; ++k) yv[ar[k]] += v[k] * xc;
        }
        return SUNMAT_SUCCESS;
    });
}

// As the sparse matrix reports it: nzmax values; nzmax rows, n + 1 column
// starts and its scalar fields.
int spaceOp(SUNMatrix A, long int* lenrw, long int* leniw) {
    CscMatrix* a = library(A);
    if (a == nullptr || lenrw == nullptr || leniw == nullptr) return SUNMAT_ILL_INPUT;
    *lenrw = static_cast<long int>(a->content.sparse.NNZ);
    *leniw = static_cast<long int>(10 + a->content.sparse.NP + a->content.sparse.NNZ);
    return SUNMAT_SUCCESS;
}

bool newtonPatternOf(const CscMatrix& j, const CscMatrix& m) noexcept {
    return m.newtonSource.get() == j.pattern.get() ||
           sundials_detail::is_newton_pattern(j.pattern.pattern(), m.pattern.pattern());
}

}  // namespace

SUNMatrix make_csc_matrix(const SparsityPattern& pattern, SUNContext sunctx) {
    return makeMatrix(sharePattern(pattern), PatternShare(), sunctx);
}

SUNMatrix make_newton_matrix(SUNMatrix J) {
    CscMatrix& j = libraryOrThrow(J);
    const SparsityPattern& jp = j.pattern.pattern();
    if (jp.m() != jp.n())
        reject(simulation_base::message_id::kSparsityPatternInconsistentDimensions);
    PatternShare p =
        j.pattern.get()->diagonalComplete ? j.pattern : sharePattern(combine_pattern_eye(jp));
    return makeMatrix(std::move(p), j.pattern, J->sunctx);
}

void assemble_newton(double gamma, SUNMatrix J, SUNMatrix M) {
    CscMatrix& j = libraryOrThrow(J);
    CscMatrix& m = libraryOrThrow(M);
    if (!newtonPatternOf(j, m)) reject(message_id::kMatrixNotNewtonPattern);
    sundials_detail::assemble_newton(gamma, j.pattern.pattern(), j.values.data(),
                                     m.pattern.pattern(), m.values.data());
}

const SparsityPattern& csc_pattern(SUNMatrix A) { return libraryOrThrow(A).pattern.pattern(); }

double* csc_values(SUNMatrix A) { return libraryOrThrow(A).values.data(); }

}  // namespace simulation_base::sundials

namespace sb = simulation_base;

extern "C" {

SUNMatrix SUNMatNewCSC_SimulationBase(sunindextype m, sunindextype n, const sunindextype* colptrs,
                                      const sunindextype* rowvals, SUNContext sunctx) {
    if (m < 0 || n < 0 || colptrs == nullptr || colptrs[n] < 0 ||
        (rowvals == nullptr && colptrs[n] > 0))
        return nullptr;
    try {
        const auto nnz = static_cast<std::size_t>(colptrs[n]);
        const sb::SparsityPattern pattern(
            static_cast<std::uint64_t>(m), static_cast<std::uint64_t>(n),
            nnz == 0 ? sb::FixedVector<std::int64_t>(0)
                     : sb::FixedVector<std::int64_t>(rowvals, rowvals + nnz),
            sb::FixedVector<std::int64_t>(colptrs, colptrs + n + 1));
        return sb::sundials::make_csc_matrix(pattern, sunctx);
    } catch (...) {
        return nullptr;
    }
}

int SUNMatIs_SimulationBase(SUNMatrix A) { return sb::sundials::library(A) != nullptr ? 1 : 0; }

SUNMatrix SUNMatNewNewton_SimulationBase(SUNMatrix J) {
    try {
        return sb::sundials::make_newton_matrix(J);
    } catch (...) {
        return nullptr;
    }
}

int SUNMatAssembleNewton_SimulationBase(realtype gamma, SUNMatrix J, SUNMatrix M) {
    sb::sundials::CscMatrix* j = sb::sundials::library(J);
    sb::sundials::CscMatrix* m = sb::sundials::library(M);
    if (j == nullptr || m == nullptr || !sb::sundials::newtonPatternOf(*j, *m))
        return SUNMAT_ILL_INPUT;
    sb::sundials_detail::assemble_newton(gamma, j->pattern.pattern(), j->values.data(),
                                         m->pattern.pattern(), m->values.data());
    return SUNMAT_SUCCESS;
}

}  // extern "C"
