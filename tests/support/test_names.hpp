// SPDX-License-Identifier: Apache-2.0
// The names every test file uses unqualified: the library's public types,
// its message identifiers as `id`, and the test support's values, heaps and
// checks. A test file includes this header in place of its own
// using-declarations; names only one file uses stay in that file.
//
// Each name is brought in by its own using-declaration, never by a
// using-directive: `using namespace simulation_base` would make `testing`
// mean both GoogleTest's namespace and the library's test support.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_TEST_NAMES_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_TEST_NAMES_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "test_heap.hpp"
#include "test_values.hpp"
#include "vantor/message_exception.hpp"

namespace sb = simulation_base;
namespace id = simulation_base::message_id;

// The library's value types.
using simulation_base::aligned_allocator;
using simulation_base::FixedVector;
using simulation_base::SparsityPattern;
using simulation_base::Tspan;
using Vec = simulation_base::FixedVector<double>;

// The pattern builders and unions.
using simulation_base::combine_pattern_eye;
using simulation_base::combine_patterns;
using simulation_base::eye_pattern;
using simulation_base::full_pattern;
using simulation_base::pattern_from_coordinates;
using simulation_base::zero_pattern;

// The dense kernels' entry points.
using simulation_base::dvabs;
using simulation_base::dvaxpy;
using simulation_base::dvdiv;
using simulation_base::dvdot;
using simulation_base::dvinv;
using simulation_base::dvmax;
using simulation_base::dvnrm2;
using simulation_base::dvnrminf;
using simulation_base::dvpow;

// The foundation's exceptions.
using vantor::AttributedException;
using vantor::Exception;
using vantor::MessageException;

// Values made from bits and lists (test_values.hpp).
using simulation_base::testing::bits;
using simulation_base::testing::contents;
using simulation_base::testing::doubles;
using simulation_base::testing::fromBits;
using simulation_base::testing::indices;
using simulation_base::testing::makePattern;
using simulation_base::testing::patternFromPairs;

// The plain lists those values are written as: row indices and column
// starts, sizes, time points.
using Indices = std::vector<std::int64_t>;
using Sizes = std::vector<std::size_t>;
using Points = std::vector<double>;

// The recording heap and the sweep of its failures (test_heap.hpp,
// expectations.hpp).
using simulation_base::testing::HeapEvent;
using simulation_base::testing::sweepHeapFailures;
using simulation_base::testing::TestHeap;

#endif  // SIMULATION_BASE_TESTS_SUPPORT_TEST_NAMES_HPP
