// SPDX-License-Identifier: Apache-2.0
// The N_Vector glue: the vector's block on the library's heap, its
// operation table, and the checks that stand between SUNDIALS' calls and
// the definitions of vector_operations.hpp.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>

#include <nvector/nvector_serial.h>

#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sundials.h"
#include "simulation_base/sundials.hpp"
#include "vantor/aligned_heap.hpp"
#include "vantor/message_exception.hpp"
#include "vector_operations.hpp"

namespace simulation_base::sundials {

namespace message_id {
// Supplies an N_Vector whose elements normally live in a FixedVector<double>. makeVector builds
// each vector in one heap block and gives it its own operation table; SUNDIALS then calls through
// that table, where an operation checks its operands with usable or usableArray, turns them into
// Spans with fixed and hands them to the definitions in ops. The address of cloneVector in the
// table is the mark by which isOurs recognises these vectors. A refused arithmetic operation
// writes no output: it returns NaN, SUNFALSE or -1 where it has a result to return.
const char* const kNVectorInvalid = "simulation_base:sundials:NVector:Invalid";
const char* const kNVectorNullContext = "simulation_base:sundials:NVector:NullContext";
}  // namespace message_id

namespace {

namespace ops = nvector_ops;
using Vector = FixedVector<double>;

// The content: the serial vector's content structure, then the FixedVector
// that holds the elements (the vector's own, in the block, or a wrapped one).
struct Content {
    sunindextype length;
    // True when the FixedVector was constructed in this block's storage. It tells destroyVector
    // whether to run the destructor, and it does not change when data is pointed elsewhere.
    booleantype own_data;
    // Where the operations read and write. It can differ from fixed_data after setArrayPointer,
    // and is null in an empty clone until an array is supplied.
    realtype* data;
    Vector* fixed;  // nullptr for a vector without elements
    // fixed->data(), kept beside it so that telling whether the elements are
    // still the FixedVector's costs no load through it.
    double* fixed_data;
};
// vectorId reports the serial type, so code that reads the content through the serial vector's
// structure or macros must find these three fields at the same offsets.
static_assert(offsetof(Content, length) == offsetof(_N_VectorContent_Serial, length) &&
                  offsetof(Content, own_data) == offsetof(_N_VectorContent_Serial, own_data) &&
                  offsetof(Content, data) == offsetof(_N_VectorContent_Serial, data),
              "the content must begin as the serial vector's does");

// One heap block per vector: the N_Vector, its operation table, its content
// and room for the FixedVector it owns.
struct Block {
    // Must stay the first member: blockOf turns the N_Vector's address straight back into the
    // block's.
    _generic_N_Vector vector;
    // Each vector has its own copy, so switching an operation on or off affects that vector and
    // its later clones, not its siblings.
    _generic_N_Vector_Ops table;
    Content content;
    // Raw bytes until makeVector constructs a FixedVector here; destroying the Block therefore
    // does not destroy that FixedVector.
    alignas(Vector) unsigned char storage[sizeof(Vector)];
};

using message_id::kNVectorInvalid;

[[gnu::cold]] void report(const char* operation, const char* identifier) noexcept {
    std::fprintf(stderr, "simulation_base_sundials: %s: %s\n", operation, identifier);
}

// Declared early because isOurs compares against its address.
N_Vector cloneVector(N_Vector w);

bool isOurs(N_Vector v) noexcept {
    // The null tests come first so that any pointer SUNDIALS passes can be asked about before its
    // table is read. Replacing nvclone in a vector's table would make every operation here treat
    // that vector as foreign.
    return v != nullptr && v->ops != nullptr && v->ops->nvclone == &cloneVector &&
           v->content != nullptr;
}

Content& content(N_Vector v) noexcept { return *static_cast<Content*>(v->content); }
// The operand for the definitions: the vector's elements where its data
// pointer says, with its FixedVector when the elements are still that
// vector's (N_VSetArrayPointer may have pointed them elsewhere).
ops::Span fixed(N_Vector v) noexcept {
    const Content& c = content(v);
    // Without a holder the definitions run their own loops instead of the library's kernels. A
    // vector pointed at a matrix column, for example, has data different from fixed_data and so
    // gets nullptr here.
    Vector* holder = c.fixed != nullptr && c.fixed_data == c.data ? c.fixed : nullptr;
    // The N_Vector's address serves as the identity, which is how an in-place call such as y = 2*x
    // + y is recognised: y and z are then the same handle.
    return ops::Span(c.data, static_cast<std::size_t>(c.length), v, holder);
}

// Why `vectors` cannot be operands, reported; false.
[[gnu::cold, gnu::noinline]] bool refuse(const char* operation,
                                         std::initializer_list<N_Vector> vectors) noexcept {
    sunindextype length = -1;
    for (N_Vector v : vectors) {
        // Repeats the walk of usable to find which message applies. The first problem in operand
        // order decides: lengths 3, 4 and then a null vector report the size mismatch, because the
        // loop breaks at the 4.
        if (!isOurs(v) || (content(v).data == nullptr && content(v).length > 0)) {
            report(operation, kNVectorInvalid);
            return false;
        }
        if (length >= 0 && content(v).length != length) break;
        length = content(v).length;
    }
    report(operation, simulation_base::message_id::kFixedVectorInconsistentSize);
    return false;
}

// Null, foreign or empty operands, or unequal lengths: reported, false. The
// test of good operands inline, a few loads and compares per vector.
[[gnu::always_inline]] inline bool usable(const char* operation,
                                          std::initializer_list<N_Vector> vectors) noexcept {
    bool good = true;
    sunindextype length = -1;
    for (N_Vector v : vectors) {
        good = good && isOurs(v);
        // Leaves before content is read, since a null or foreign vector has no Content to look at.
        if (!good) break;
        const Content& c = content(v);
        // Null data is accepted for length 0 alone. Comparing each length with the one before is
        // enough to make all of them equal; -1 stands for no length seen yet.
        good = (c.data != nullptr || c.length == 0) && (length < 0 || c.length == length);
        length = c.length;
    }
    if (__builtin_expect(good, 1)) return true;
    return refuse(operation, vectors);
}

// The same for the vectors of arrays, against the length of `reference`.
bool usableArray(const char* operation, N_Vector reference, int count,
                 const N_Vector* vectors) noexcept {
    if (vectors == nullptr) {
        report(operation, kNVectorInvalid);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Pairing each vector with the reference gives the whole array one length. A count below 1
        // would pass without looking at anything, so the callers test k first.
        if (!usable(operation, {reference, vectors[i]})) return false;
    }
    return true;
}

// The result of a refused reduction. NaN propagates through later arithmetic, so a failure cannot
// pass for a small norm.
double failedReal() noexcept { return std::numeric_limits<double>::quiet_NaN(); }

// An array of N_Vectors as the definitions index it.
struct Array {
    N_Vector* v;
    // Builds the Span at the time of indexing, so it reflects the vector's current data pointer.
    // The view owns nothing.
    ops::Span operator[](int i) const noexcept { return fixed(v[i]); }
};
// An array of such arrays.
struct Rows {
    N_Vector** v;
    // The first index picks the array and the second the vector in it, so Rows{Y}(j)[i] is
    // Y[j][i].
    Array operator()(int j) const noexcept { return Array{v[j]}; }
};

// --- construction --------------------------------------------------------

void destroyVector(N_Vector v);

void installOperations(_generic_N_Vector_Ops& table);

// A block for a vector of `length` elements: owning a new FixedVector, or
// over `wrapped`, or (with_elements false) without elements. nullptr when the
// heap has no block.
N_Vector makeVector(sunindextype length, SUNContext ctx, Vector* wrapped, bool with_elements,
                    const _generic_N_Vector_Ops* table) noexcept {
    void* memory = vantor::aligned_heap::get_instance()->allocate(sizeof(Block));
    if (memory == nullptr) return nullptr;
    // The empty braces zero the block, so fields of the N_Vector and its content that are not set
    // below start as null or zero.
    Block* block = new (memory) Block{};
    // A clone receives its source's table and with it the fused operations switched on there; a
    // new vector starts from the defaults.
    if (table != nullptr) {
        block->table = *table;
    } else {
        installOperations(block->table);
    }
    Content& c = block->content;
    c.length = length;
    c.own_data = SUNFALSE;
    c.data = nullptr;
    c.fixed = nullptr;
    if (wrapped != nullptr) {
        c.fixed = wrapped;
    } else if (with_elements) {
        // Allocating the elements can throw, and this function is noexcept and reached from C
        // callers, so the exception ends here. The block is returned first, or it would leak.
        try {
            c.fixed = new (block->storage)
                Vector(Vector::for_overwrite(static_cast<std::size_t>(length)));
        } catch (...) {
            vantor::aligned_heap::get_instance()->release(memory);
            return nullptr;
        }
        // Set after the construction has succeeded, so that the flag never claims a FixedVector
        // that does not exist.
        c.own_data = SUNTRUE;
    }
    // With neither a wrapped nor an owned FixedVector both pointers stay null, and usable refuses
    // such a vector, unless its length is 0, until an array is set.
    c.fixed_data = c.fixed != nullptr ? c.fixed->data() : nullptr;
    c.data = c.fixed_data;
    // These pointers lead back into the same block, so a Block must not be copied or moved once
    // built.
    block->vector.content = &block->content;
    block->vector.ops = &block->table;
    block->vector.sunctx = ctx;
    return &block->vector;
}

Block* blockOf(N_Vector v) noexcept { return reinterpret_cast<Block*>(v); }

// SUNDIALS' serial matrices and solvers check this identifier before they accept a vector; the
// matching content layout is what makes the answer workable.
N_Vector_ID vectorId(N_Vector) { return SUNDIALS_NVEC_SERIAL; }

N_Vector cloneVector(N_Vector w) {
    if (!isOurs(w)) return nullptr;
    // Copies the length, context and table but not the values: the clone's elements must be
    // written before they are read. A clone of a wrapping vector owns its own elements.
    return makeVector(content(w).length, w->sunctx, nullptr, true, w->ops);
}

N_Vector cloneEmptyVector(N_Vector w) {
    if (!isOurs(w)) return nullptr;
    // Keeps the length but leaves data null, ready for setArrayPointer.
    return makeVector(content(w).length, w->sunctx, nullptr, false, w->ops);
}

void destroyVector(N_Vector v) {
    if (!isOurs(v)) return;
    Block* block = blockOf(v);
    // Ownership is judged by own_data and fixed, not by data, so an owned FixedVector is destroyed
    // even while the vector points at another array. A wrapped one belongs to the caller. This
    // must come before the block is released, because the object lies inside it.
    if (block->content.own_data && block->content.fixed != nullptr) block->content.fixed->~Vector();
    block->~Block();
    vantor::aligned_heap::get_instance()->release(block);
}

void space(N_Vector v, sunindextype* lrw, sunindextype* liw) {
    if (!isOurs(v)) return;
    // Counts the elements as real words and a nominal one integer word; the block's own overhead
    // is left out.
    if (lrw != nullptr) *lrw = content(v).length;
    if (liw != nullptr) *liw = 1;
}

realtype* arrayPointer(N_Vector v) { return isOurs(v) ? content(v).data : nullptr; }

// As the serial vector: the elements are then at `data`, which the vector
// does not own; its FixedVector, if it has one, stays as it is and is given
// back with the vector. (SUNDIALS' difference-quotient Jacobians point an
// empty clone at each column of the matrix in turn.)
void setArrayPointer(realtype* data, N_Vector v) {
    // fixed_data is untouched, so setting the original pointer again restores the FixedVector as
    // holder, and with it the kernels. A vector of length 0 ignores the call.
    if (isOurs(v) && content(v).length > 0) content(v).data = data;
}
// A null or foreign vector gives -1, which no real length can be.
sunindextype length(N_Vector v) { return isOurs(v) ? content(v).length : -1; }

void printFile(N_Vector v, FILE* out) {
    if (!usable("N_VPrintFile", {v}) || out == nullptr) return;
    const Content& c = content(v);
    // Sixteen digits after the point make 17 significant ones, enough to read back the same
    // double.
    for (sunindextype i = 0; i < c.length; ++i) std::fprintf(out, "%19.16e\n", c.data[i]);
    std::fprintf(out, "\n");
}
void print(N_Vector v) { printFile(v, stdout); }

// --- the standard operations ---------------------------------------------

void linearSum(realtype a, N_Vector x, realtype b, N_Vector y, N_Vector z) {
    // z may be x or y. With b = 1 and z the same vector as y, the definition becomes the in-place
    // y = a*x + y.
    if (!usable("N_VLinearSum", {x, y, z})) return;
    ops::linearSum(a, fixed(x), b, fixed(y), fixed(z));
}
void constant(realtype c, N_Vector z) {
    if (!usable("N_VConst", {z})) return;
    ops::constant(c, fixed(z));
}
void product(N_Vector x, N_Vector y, N_Vector z) {
    if (!usable("N_VProd", {x, y, z})) return;
    ops::product(fixed(x), fixed(y), fixed(z));
}
void divide(N_Vector x, N_Vector y, N_Vector z) {
    if (!usable("N_VDiv", {x, y, z})) return;
    ops::divide(fixed(x), fixed(y), fixed(z));
}
void scale(realtype c, N_Vector x, N_Vector z) {
    if (!usable("N_VScale", {x, z})) return;
    ops::scale(c, fixed(x), fixed(z));
}
void absolute(N_Vector x, N_Vector z) {
    if (!usable("N_VAbs", {x, z})) return;
    ops::absolute(fixed(x), fixed(z));
}
void inverse(N_Vector x, N_Vector z) {
    if (!usable("N_VInv", {x, z})) return;
    ops::inverse(fixed(x), fixed(z));
}
void addConstant(N_Vector x, realtype b, N_Vector z) {
    if (!usable("N_VAddConst", {x, z})) return;
    ops::addConstant(fixed(x), b, fixed(z));
}
realtype dotProduct(N_Vector x, N_Vector y) {
    if (!usable("N_VDotProd", {x, y})) return failedReal();
    return ops::dotProduct(fixed(x), fixed(y));
}
realtype maxNorm(N_Vector x) {
    if (!usable("N_VMaxNorm", {x})) return failedReal();
    return ops::maxNorm(fixed(x));
}
realtype wrmsNorm(N_Vector x, N_Vector w) {
    // For length 0 the mean is 0/0, so the norm is NaN although the operands were accepted.
    if (!usable("N_VWrmsNorm", {x, w})) return failedReal();
    return ops::wrmsNorm(fixed(x), fixed(w));
}
realtype wrmsNormMask(N_Vector x, N_Vector w, N_Vector id) {
    // The sum skips masked elements but is divided by the full length. With x*w = (3, 4) and id =
    // (0, 1) the result is sqrt(16 / 2), about 2.83, not 4.
    if (!usable("N_VWrmsNormMask", {x, w, id})) return failedReal();
    return ops::wrmsNormMask(fixed(x), fixed(w), fixed(id));
}
realtype minimum(N_Vector x) {
    if (!usable("N_VMin", {x})) return failedReal();
    return ops::minimum(fixed(x));
}
realtype weightedL2Norm(N_Vector x, N_Vector w) {
    if (!usable("N_VWL2Norm", {x, w})) return failedReal();
    return ops::weightedL2Norm(fixed(x), fixed(w));
}
realtype l1Norm(N_Vector x) {
    if (!usable("N_VL1Norm", {x})) return failedReal();
    return ops::l1Norm(fixed(x));
}
void compare(realtype c, N_Vector x, N_Vector z) {
    if (!usable("N_VCompare", {x, z})) return;
    ops::compare(c, fixed(x), fixed(z));
}
booleantype inverseTest(N_Vector x, N_Vector z) {
    // SUNFALSE also means that some x[i] is zero. A refusal differs in that it is reported on
    // stderr and leaves z unwritten.
    if (!usable("N_VInvTest", {x, z})) return SUNFALSE;
    return ops::inverseTest(fixed(x), fixed(z)) ? SUNTRUE : SUNFALSE;
}
booleantype constraintMask(N_Vector c, N_Vector x, N_Vector m) {
    // As in inverseTest, SUNFALSE covers both a refusal and a violated constraint; after a refusal
    // m holds its old contents and is no mask.
    if (!usable("N_VConstrMask", {c, x, m})) return SUNFALSE;
    return ops::constraintMask(fixed(c), fixed(x), fixed(m)) ? SUNTRUE : SUNFALSE;
}
realtype minQuotient(N_Vector num, N_Vector denom) {
    if (!usable("N_VMinQuotient", {num, denom})) return failedReal();
    return ops::minQuotient(fixed(num), fixed(denom));
}
realtype weightedSquareSum(N_Vector x, N_Vector w) {
    // The bare sum, with no division and no root: x*w = (3, 4) gives 25.
    if (!usable("N_VWSqrSumLocal", {x, w})) return failedReal();
    return ops::weightedSquareSum(fixed(x), fixed(w));
}
realtype weightedSquareSumMask(N_Vector x, N_Vector w, N_Vector id) {
    if (!usable("N_VWSqrSumMaskLocal", {x, w, id})) return failedReal();
    return ops::weightedSquareSumMask(fixed(x), fixed(w), fixed(id));
}

// --- the fused operations ------------------------------------------------

int linearCombination(int k, realtype* c, N_Vector* X, N_Vector z) {
    constexpr const char* name = "N_VLinearCombination";
    // All checks finish before anything is computed, so -1 means z is unchanged. The vectors of X
    // are measured against z.
    if (k < 1 || c == nullptr || !usable(name, {z}) || !usableArray(name, z, k, X)) return -1;
    ops::linearCombination(k, c, Array{X}, fixed(z));
    return 0;
}
int scaleAddMulti(int k, realtype* a, N_Vector x, N_Vector* Y, N_Vector* Z) {
    constexpr const char* name = "N_VScaleAddMulti";
    if (k < 1 || a == nullptr || !usable(name, {x}) || !usableArray(name, x, k, Y) ||
        !usableArray(name, x, k, Z))
        return -1;
    // Y == Z compares the arrays, not the vectors in them. Distinct arrays that hold the same
    // vectors take the general loop, which works element by element and gives the same values.
    ops::scaleAddMulti(k, a, fixed(x), Array{Y}, Array{Z}, Y == Z);
    return 0;
}
int dotProductMulti(int k, N_Vector x, N_Vector* Y, realtype* d) {
    constexpr const char* name = "N_VDotProdMulti";
    // On success d receives k values, so it must have room for them.
    if (k < 1 || d == nullptr || !usable(name, {x}) || !usableArray(name, x, k, Y)) return -1;
    ops::dotProductMulti(k, fixed(x), Array{Y}, d);
    return 0;
}

// --- the vector-array operations ------------------------------------------

int linearSumVectorArray(int k, realtype a, N_Vector* X, realtype b, N_Vector* Y, N_Vector* Z) {
    constexpr const char* name = "N_VLinearSumVectorArray";
    // X[0] supplies the reference length, so k and X have to be tested before it is read. Null Y
    // or Z arrays are caught by usableArray.
    if (k < 1 || X == nullptr || !usable(name, {X[0]}) || !usableArray(name, X[0], k, X) ||
        !usableArray(name, X[0], k, Y) || !usableArray(name, X[0], k, Z))
        return -1;
    // The two flags select the in-place forms for k > 1; for k = 1 the definition compares the
    // single vectors instead.
    ops::linearSumVectorArray(k, a, Array{X}, b, Array{Y}, Array{Z}, Z == X, Z == Y);
    return 0;
}
int scaleVectorArray(int k, realtype* c, N_Vector* X, N_Vector* Z) {
    constexpr const char* name = "N_VScaleVectorArray";
    if (k < 1 || c == nullptr || X == nullptr || !usable(name, {X[0]}) ||
        !usableArray(name, X[0], k, X) || !usableArray(name, X[0], k, Z))
        return -1;
    ops::scaleVectorArray(k, c, Array{X}, Array{Z}, X == Z);
    return 0;
}
int constantVectorArray(int k, realtype c, N_Vector* Z) {
    constexpr const char* name = "N_VConstVectorArray";
    if (k < 1 || Z == nullptr || !usable(name, {Z[0]}) || !usableArray(name, Z[0], k, Z)) return -1;
    ops::constantVectorArray(k, c, Array{Z});
    return 0;
}
int wrmsNormVectorArray(int k, N_Vector* X, N_Vector* W, realtype* r) {
    constexpr const char* name = "N_VWrmsNormVectorArray";
    if (k < 1 || r == nullptr || X == nullptr || !usable(name, {X[0]}) ||
        !usableArray(name, X[0], k, X) || !usableArray(name, X[0], k, W))
        return -1;
    ops::wrmsNormVectorArray(k, Array{X}, Array{W}, r);
    return 0;
}
int wrmsNormMaskVectorArray(int k, N_Vector* X, N_Vector* W, N_Vector id, realtype* r) {
    constexpr const char* name = "N_VWrmsNormMaskVectorArray";
    // Here id supplies the length, so X needs no null test of its own before usableArray.
    if (k < 1 || r == nullptr || !usable(name, {id}) || !usableArray(name, id, k, X) ||
        !usableArray(name, id, k, W))
        return -1;
    ops::wrmsNormMaskVectorArray(k, Array{X}, Array{W}, fixed(id), r);
    return 0;
}
int scaleAddMultiVectorArray(int k, int m, realtype* a, N_Vector* X, N_Vector** Y, N_Vector** Z) {
    constexpr const char* name = "N_VScaleAddMultiVectorArray";
    if (k < 1 || m < 1 || a == nullptr || X == nullptr || Y == nullptr || Z == nullptr ||
        !usable(name, {X[0]}) || !usableArray(name, X[0], k, X))
        return -1;
    // Y and Z are m arrays of k vectors each. Every one is checked before the arithmetic, so a bad
    // vector in the last row leaves the earlier rows unwritten too.
    for (int j = 0; j < m; ++j) {
        if (!usableArray(name, X[0], k, Y[j]) || !usableArray(name, X[0], k, Z[j])) return -1;
    }
    // Reading Z[0] and Y[0] relies on m >= 1 from the test above. Those two flags matter when m is
    // 1 and the call becomes a linear sum of arrays.
    ops::scaleAddMultiVectorArray(k, m, a, Array{X}, Rows{Y}, Rows{Z}, Y == Z, Z[0] == X,
                                  Z[0] == Y[0]);
    return 0;
}
int linearCombinationVectorArray(int k, int m, realtype* c, N_Vector** X, N_Vector* Z) {
    constexpr const char* name = "N_VLinearCombinationVectorArray";
    if (k < 1 || m < 1 || c == nullptr || X == nullptr || Z == nullptr || !usable(name, {Z[0]}) ||
        !usableArray(name, Z[0], k, Z))
        return -1;
    for (int j = 0; j < m; ++j) {
        if (!usableArray(name, Z[0], k, X[j])) return -1;
    }
    // X[1] exists from m = 2 on, so the m > 1 test must stand before the comparison.
    ops::linearCombinationVectorArray(k, m, c, Rows{X}, Array{Z}, X[0] == Z, m > 1 && X[1] == Z);
    return 0;
}

// --- the buffer operations -------------------------------------------------

int bufferSize(N_Vector x, sunindextype* size) {
    // The size is in bytes: a vector of 3 elements needs 24.
    if (!usable("N_VBufSize", {x}) || size == nullptr) return -1;
    *size = content(x).length * static_cast<sunindextype>(sizeof(double));
    return 0;
}
int bufferPack(N_Vector x, void* buffer) {
    if (!usable("N_VBufPack", {x}) || buffer == nullptr) return -1;
    const Content& c = content(x);
    // An empty vector may have null data, which memcpy does not accept even for zero bytes.
    if (c.length > 0)
        std::memcpy(buffer, c.data, static_cast<std::size_t>(c.length) * sizeof(double));
    return 0;
}
int bufferUnpack(N_Vector x, void* buffer) {
    if (!usable("N_VBufUnpack", {x}) || buffer == nullptr) return -1;
    const Content& c = content(x);
    // The values go wherever data points now, which may be an array the vector does not own. The
    // buffer must hold as many doubles as the vector has elements.
    if (c.length > 0)
        std::memcpy(c.data, buffer, static_cast<std::size_t>(c.length) * sizeof(double));
    return 0;
}

void installOperations(_generic_N_Vector_Ops& t) {
    // Clears every entry first, so the fused and vector-array operations start as null. SUNDIALS
    // then falls back on the standard operations until a switch below sets them.
    t = _generic_N_Vector_Ops{};
    t.nvgetvectorid = vectorId;
    t.nvclone = cloneVector;
    t.nvcloneempty = cloneEmptyVector;
    t.nvdestroy = destroyVector;
    t.nvspace = space;
    t.nvgetarraypointer = arrayPointer;
    t.nvsetarraypointer = setArrayPointer;
    t.nvgetlength = length;
    // All elements are in one process, so the local length is the whole length.
    t.nvgetlocallength = length;
    t.nvlinearsum = linearSum;
    t.nvconst = constant;
    t.nvprod = product;
    t.nvdiv = divide;
    t.nvscale = scale;
    t.nvabs = absolute;
    t.nvinv = inverse;
    t.nvaddconst = addConstant;
    t.nvdotprod = dotProduct;
    t.nvmaxnorm = maxNorm;
    t.nvwrmsnorm = wrmsNorm;
    t.nvwrmsnormmask = wrmsNormMask;
    t.nvmin = minimum;
    t.nvwl2norm = weightedL2Norm;
    t.nvl1norm = l1Norm;
    t.nvcompare = compare;
    t.nvinvtest = inverseTest;
    t.nvconstrmask = constraintMask;
    t.nvminquotient = minQuotient;
    // For the same reason the local reductions are the ordinary functions: there are no partial
    // results to combine.
    t.nvdotprodlocal = dotProduct;
    t.nvmaxnormlocal = maxNorm;
    t.nvminlocal = minimum;
    t.nvl1normlocal = l1Norm;
    t.nvinvtestlocal = inverseTest;
    t.nvconstrmasklocal = constraintMask;
    t.nvminquotientlocal = minQuotient;
    t.nvwsqrsumlocal = weightedSquareSum;
    t.nvwsqrsummasklocal = weightedSquareSumMask;
    t.nvbufsize = bufferSize;
    t.nvbufpack = bufferPack;
    t.nvbufunpack = bufferUnpack;
    t.nvprint = print;
    t.nvprintfile = printFile;
}

// The switches: an operation is on when its table entry is set.
template <class F>
int enable(N_Vector v, booleantype on, F _generic_N_Vector_Ops::*entry, F operation) {
    if (!isOurs(v)) return -1;
    // Changes this vector's table alone. Clones made later inherit the setting; those already made
    // keep theirs.
    v->ops->*entry = on ? operation : nullptr;
    return 0;
}

}  // namespace

UniqueNVector wrap(FixedVector<double>& x, SUNContext ctx) {
    if (ctx == nullptr) {
        throw vantor::MessageException(message_id::kNVectorNullContext, std::string(),
                                       std::string(), std::string(), std::string());
    }
    // The elements' address and count are taken once, here. The FixedVector must therefore outlive
    // the N_Vector and keep the same element storage while it is in use.
    N_Vector v = makeVector(static_cast<sunindextype>(x.size()), ctx, &x, false, nullptr);
    if (v == nullptr) throw vantor::bad_alloc();
    // The handle takes over the N_Vector; destroying that leaves x alone, since own_data is false.
    return UniqueNVector(v);
}

FixedVector<double>* fixed_vector_of(N_Vector v) noexcept {
    if (!isOurs(v)) return nullptr;
    Content& c = content(v);
    // Asks the FixedVector for its address again instead of using the cached one. The answer is
    // nullptr for a vector pointed elsewhere and for one that never had a FixedVector.
    return c.fixed != nullptr && c.fixed->data() == c.data ? c.fixed : nullptr;
}

}  // namespace simulation_base::sundials

using namespace simulation_base::sundials;  // NOLINT(google-build-using-namespace)

extern "C" {

N_Vector N_VNew_SimulationBase(sunindextype length, SUNContext ctx) {
    // Callers from C get nullptr for bad arguments or lack of memory, where wrap throws.
    if (length < 0 || ctx == nullptr) return nullptr;
    // Refuses lengths the allocator could never serve. The sign was tested first, so the unsigned
    // comparison cannot mistake a negative length for a huge one.
    if (static_cast<unsigned long long>(length) >
        simulation_base::aligned_allocator<double>().max_size()) {
        return nullptr;
    }
    return makeVector(length, ctx, nullptr, true, nullptr);
}

N_Vector N_VNewEmpty_SimulationBase(sunindextype length, SUNContext ctx) {
    if (length < 0 || ctx == nullptr) return nullptr;
    return makeVector(length, ctx, nullptr, false, nullptr);
}

N_Vector N_VMake_SimulationBase(sunindextype length, realtype* data, SUNContext ctx) {
    // The array stays the caller's and must outlive its use through the vector. With no
    // FixedVector behind it, the operations take the loops. Null data with a positive length still
    // gives a vector, but one that the operations refuse.
    N_Vector v = N_VNewEmpty_SimulationBase(length, ctx);
    if (v != nullptr && length > 0) content(v).data = data;
    return v;
}

int N_VIsSimulationBase(N_Vector v) { return isOurs(v) ? 1 : 0; }

sunindextype N_VGetLength_SimulationBase(N_Vector v) { return length(v); }

int N_VEnableLinearCombination_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvlinearcombination, &linearCombination);
}
int N_VEnableScaleAddMulti_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvscaleaddmulti, &scaleAddMulti);
}
int N_VEnableDotProdMulti_SimulationBase(N_Vector v, booleantype tf) {
    // The local and the global entry are set together so that both routes compute the same sums.
    if (enable(v, tf, &_generic_N_Vector_Ops::nvdotprodmultilocal, &dotProductMulti) != 0)
        return -1;
    return enable(v, tf, &_generic_N_Vector_Ops::nvdotprodmulti, &dotProductMulti);
}
int N_VEnableLinearSumVectorArray_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvlinearsumvectorarray, &linearSumVectorArray);
}
int N_VEnableScaleVectorArray_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvscalevectorarray, &scaleVectorArray);
}
int N_VEnableConstVectorArray_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvconstvectorarray, &constantVectorArray);
}
int N_VEnableWrmsNormVectorArray_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvwrmsnormvectorarray, &wrmsNormVectorArray);
}
int N_VEnableWrmsNormMaskVectorArray_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvwrmsnormmaskvectorarray,
                  &wrmsNormMaskVectorArray);
}
int N_VEnableScaleAddMultiVectorArray_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvscaleaddmultivectorarray,
                  &scaleAddMultiVectorArray);
}
int N_VEnableLinearCombinationVectorArray_SimulationBase(N_Vector v, booleantype tf) {
    return enable(v, tf, &_generic_N_Vector_Ops::nvlinearcombinationvectorarray,
                  &linearCombinationVectorArray);
}
int N_VEnableFusedOps_SimulationBase(N_Vector v, booleantype tf) {
    // A foreign vector is the one failure the switches have, so this single test lets their
    // results be ignored below. They leave nvclone alone, so the vector stays recognised
    // throughout.
    if (!isOurs(v)) return -1;
    N_VEnableLinearCombination_SimulationBase(v, tf);
    N_VEnableScaleAddMulti_SimulationBase(v, tf);
    N_VEnableDotProdMulti_SimulationBase(v, tf);
    N_VEnableLinearSumVectorArray_SimulationBase(v, tf);
    N_VEnableScaleVectorArray_SimulationBase(v, tf);
    N_VEnableConstVectorArray_SimulationBase(v, tf);
    N_VEnableWrmsNormVectorArray_SimulationBase(v, tf);
    N_VEnableWrmsNormMaskVectorArray_SimulationBase(v, tf);
    N_VEnableScaleAddMultiVectorArray_SimulationBase(v, tf);
    N_VEnableLinearCombinationVectorArray_SimulationBase(v, tf);
    return 0;
}

}  // extern "C"
