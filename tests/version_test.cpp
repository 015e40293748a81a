// SPDX-License-Identifier: Apache-2.0
// The generated version header against the project version CMake was given,
// and the version the loaded library reports against the header.
#include <gtest/gtest.h>

#include <string>

#include "simulation_base/version.hpp"

namespace {

// The macros are plain integers, usable in preprocessor conditions.
#if SIMULATION_BASE_VERSION != SIMULATION_BASE_VERSION_MAJOR * 10000 + \
                                   SIMULATION_BASE_VERSION_MINOR * 100 + SIMULATION_BASE_VERSION_PATCH
#error "SIMULATION_BASE_VERSION does not encode its three parts"
#endif

TEST(Version, HeaderHoldsTheProjectVersion) {
    const std::string parts = std::to_string(SIMULATION_BASE_VERSION_MAJOR) + "." +
                              std::to_string(SIMULATION_BASE_VERSION_MINOR) + "." +
                              std::to_string(SIMULATION_BASE_VERSION_PATCH);
    EXPECT_EQ(parts, SIMULATION_BASE_TEST_PROJECT_VERSION);
    EXPECT_EQ(std::string(SIMULATION_BASE_VERSION_STRING), SIMULATION_BASE_TEST_PROJECT_VERSION);
}

TEST(Version, LoadedLibraryMatchesTheHeader) {
    EXPECT_EQ(std::string(simulation_base::version()), SIMULATION_BASE_VERSION_STRING);
    EXPECT_EQ(simulation_base::version_number(), SIMULATION_BASE_VERSION);
}

}  // namespace
