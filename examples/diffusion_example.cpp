// A first look at the library: a vector, a pattern, a rejected input.
#include <cstdio>

#include "simulation_base/sparsity_pattern.hpp"
#include "vantor/message_exception.hpp"

int main() {
    using namespace simulation_base;
    FixedVector<std::int64_t> ir(0, 0), jc(3, 0);
    const SparsityPattern empty(4, 2, ir, jc);
    std::printf("pattern %llu-by-%llu with %llu entries\n",
                static_cast<unsigned long long>(empty.m()),
                static_cast<unsigned long long>(empty.n()),
                static_cast<unsigned long long>(empty.nnz()));
    try {
        jc[0] = 1;
        SparsityPattern bad(4, 2, ir, jc);
    } catch (const vantor::MessageException& e) {
        std::printf("rejected: %s\n", e.identifier());
    }
    return 0;
}
