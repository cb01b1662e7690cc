// The real ILBM files made by other programs (ILBM_SAMPLES_DIR). A checkout
// without them still runs every other test: a test that reads them starts with
// SKIP_WITHOUT_SAMPLES(), a GoogleTest macro: the test host library itself needs
// no test framework.
#pragma once

#include <string>

namespace test {

// Empty when the samples folder is there, else why the sample tests are skipped.
std::string MissingSamplesReason();

}  // namespace test

#define SKIP_WITHOUT_SAMPLES()                                                          \
    do {                                                                                \
        const std::string missingSamples = ::test::MissingSamplesReason();              \
        if (!missingSamples.empty()) GTEST_SKIP() << missingSamples;                   \
    } while (false)
