// SPDX-License-Identifier: Apache-2.0
// What the fuzz targets share: a reader that decodes the fuzzer's bytes into
// inputs, a heap that refuses huge blocks and keeps a balance, the capture of
// what an operation threw, and the comparison of that with a model's verdict.
//
// A finding is reported by printing what differed and aborting, which the
// fuzzer records as a crash together with the input that caused it.
#ifndef SIMULATION_BASE_FUZZ_FUZZ_SUPPORT_HPP
#define SIMULATION_BASE_FUZZ_FUZZ_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <malloc.h>  // _aligned_malloc, _aligned_free
#endif

#include "model_verdict.hpp"
#include "sanitizer_options.h"
#include "simulation_base/message_identifiers.hpp"
#include "vantor/aligned_heap.hpp"
#include "vantor/message_exception.hpp"

// Each target expands one of these once: it installs FuzzHeap before the
// first input, and builds in the suite's sanitizer settings (a huge request
// comes back as null instead of ending the run, the first report ends it),
// also when a target is started by hand without ASAN_OPTIONS.
// The second form also runs `selfCheck` (a function of no arguments) before
// the first input, for a target whose model checks itself on worked examples.
#define SIMULATION_BASE_FUZZ_SETUP_CHECKED(selfCheck)                        \
    extern "C" __attribute__((used)) const char* __asan_default_options() {  \
        return SIMULATION_BASE_ASAN_OPTIONS;                                 \
    }                                                                        \
    extern "C" __attribute__((used)) const char* __ubsan_default_options() { \
        return SIMULATION_BASE_UBSAN_OPTIONS;                                \
    }                                                                        \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                     \
        simulation_base::fuzz::FuzzHeap::instance();                         \
        selfCheck();                                                         \
        return 0;                                                            \
    }
#define SIMULATION_BASE_FUZZ_SETUP SIMULATION_BASE_FUZZ_SETUP_CHECKED([] {})

namespace simulation_base::fuzz {

using ::simulation_base::model::libraryIdentifier;
using ::simulation_base::model::Verdict;

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
    std::abort();
}

inline void check(bool condition, const std::string& what) {
    if (!condition) fail(what);
}

// Reads the fuzzer's bytes front to back; a used-up input reads as zeros, so
// every input, however short, decodes to something.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

    std::uint64_t u64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Reads the fuzzer's bytes front to back and then, once they are used up, a
// pseudo-random stream seeded from all of them: a short input still decodes
// to long vectors or columns of varied values, and a mutation anywhere in the
// input changes what follows its end. Deterministic, so a finding replays.
class SeededReader {
public:
    SeededReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        std::uint64_t hash = 0xCBF29CE484222325u;  // FNV-1a over the input
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3u;
        state_ = hash;
    }

    std::uint8_t byte() {
        if (position_ < size_) return data_[position_++];
        return static_cast<std::uint8_t>(next() >> 56);
    }

    std::uint64_t u64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }

    // The generator alone (splitmix64), for bulk choices such as which rows
    // a long column holds; it does not advance the input.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::uint64_t state_ = 0;
};

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// A dimension or count (from a ByteReader or a SeededReader): 0 to 8 for most bytes, else one of
// the values where products, n + 1 and the signed view of m change behaviour.
template <class Reader>
inline std::uint64_t decodeDimension(Reader& in) {
    static constexpr std::uint64_t kExtremes[] = {
        std::uint64_t{1} << 32,
        (std::uint64_t{1} << 32) + 1,
        std::uint64_t{1} << 62,
        std::uint64_t{1} << 63,
        (std::uint64_t{1} << 63) - 1,
        (std::uint64_t{1} << 63) + 1,
        kU64Max - 1,
        kU64Max,
    };
    const std::uint8_t b = in.byte();
    if (b < 0xE0) return b % 9u;
    return kExtremes[b % 8u];
}

// A row index or column start: -2 to 9 for most bytes, else an extreme or raw
// 64-bit value.
template <class Reader>
inline std::int64_t decodeIndex(Reader& in) {
    static constexpr std::int64_t kExtremes[] = {
        kI64Min,     kI64Min + 1, -(std::int64_t{1} << 32), std::int64_t{1} << 32,
        kI64Max - 1, kI64Max,     std::int64_t{1} << 62,
    };
    const std::uint8_t b = in.byte();
    if (b < 0xF0) return static_cast<std::int64_t>(b % 12u) - 2;
    if (b < 0xF7) return kExtremes[b - 0xF0];
    return static_cast<std::int64_t>(in.u64());
}

// The process-wide heap while a target runs: refuses any request above
// kLargestBlock (so an input never makes the machine page, and a model can
// tell exactly which requests fail), and counts the blocks outstanding.
// Blocks come from the C library itself, each exactly as large as asked for,
// so AddressSanitizer reports an access one element past any vector whatever
// the default heap does with its blocks.
class FuzzHeap final : public vantor::aligned_heap {
public:
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

    FuzzHeap() { vantor::aligned_heap::set_instance(this); }

    void* allocate(std::size_t bytes) override {
        ++requests_;
        if (bytes > kLargestBlock) return nullptr;
#if defined(_WIN32)
        void* const block = _aligned_malloc(bytes == 0 ? 1 : bytes, alignment);
        if (block == nullptr) return nullptr;
#else
        void* block = nullptr;
        if (posix_memalign(&block, alignment, bytes == 0 ? 1 : bytes) != 0) return nullptr;
#endif
        ++outstanding_;
        return block;
    }

    void release(void* block) override {
        if (block != nullptr) --outstanding_;
#if defined(_WIN32)
        _aligned_free(block);
#else
        std::free(block);
#endif
    }

    std::size_t requests() const { return requests_; }
    std::size_t outstanding() const { return outstanding_; }

    // Installed on first use and never removed or destroyed, so no release
    // can reach a destroyed heap.
    static FuzzHeap& instance() {
        static FuzzHeap* const heap = new FuzzHeap;
        return *heap;
    }

private:
    std::size_t requests_ = 0;
    std::size_t outstanding_ = 0;
};

// What the model says a storage request of `count` elements of `size` bytes
// does under FuzzHeap: a count above the largest size_t / size is the length
// error, more bytes than FuzzHeap hands out is the out-of-memory exception.
inline Verdict storageVerdict(std::uint64_t count, std::size_t size) {
    if (count > std::numeric_limits<std::size_t>::max() / size) return Verdict::lengthError;
    if (count * size > FuzzHeap::kLargestBlock) return Verdict::outOfMemory;
    return Verdict::accepted;
}

// What an operation did.
struct Outcome {
    Verdict verdict = Verdict::accepted;
    const char* identifier = nullptr;  // the identifier pointer thrown, for Verdict::rejected
};

// Runs `operation` and records how it ended. Any exception other than the
// library's three kinds, a MessageException with arguments, or a length error
// with another text is a finding.
template <class Operation>
Outcome capture(Operation&& operation) {
    try {
        operation();
        return {};
    } catch (const vantor::MessageException& e) {
        for (std::size_t i = 0; i < vantor::MessageException::argument_count; ++i) {
            check(e.argument(i).empty(), std::string("a non-empty argument with ") + e.what());
        }
        return {Verdict::rejected, e.identifier()};
    } catch (const std::length_error& e) {
        check(std::strcmp(e.what(), "vector<T> too long") == 0,
              std::string("length error \"") + e.what() + "\"");
        return {Verdict::lengthError, nullptr};
    } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
        return {Verdict::outOfMemory, nullptr};
    } catch (const std::exception& e) {
        fail(std::string("unexpected exception: ") + e.what());
    }
}

inline const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::accepted:
            return "completed";
        case Verdict::rejected:
            return "MessageException";
        case Verdict::lengthError:
            return "length error";
        case Verdict::outOfMemory:
            return "out of memory";
    }
    return "?";
}

// The outcome must be the model's: the same kind of ending and, for a
// rejection, the library's constant pointer with the model's text.
inline void expectVerdict(const Outcome& got, Verdict want, const char* wantText,
                          const std::string& operation) {
    const std::string where = operation + ": ";
    if (got.verdict != want) {
        fail(where + verdictName(got.verdict) +
             (got.identifier != nullptr ? std::string(" ") + got.identifier : std::string()) +
             ", model says " + verdictName(want) +
             (want == Verdict::rejected ? std::string(" ") + wantText : std::string()));
    }
    if (want != Verdict::rejected) return;
    check(std::strcmp(got.identifier, wantText) == 0,
          where + "threw " + got.identifier + ", model says " + wantText);
    check(got.identifier == libraryIdentifier(wantText),
          where + "identifier text right but not the library's constant pointer");
}

}  // namespace simulation_base::fuzz

#endif  // SIMULATION_BASE_FUZZ_FUZZ_SUPPORT_HPP
