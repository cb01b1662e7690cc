// Tests run once per vector path of the plane conversions: plain, SSE2 and
// AVX2, each forced; a path the processor lacks is skipped, saying so.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ilbm/common/vector_path.h"

namespace test {

class OnEachVectorPath : public testing::TestWithParam<VectorPath> {
protected:
    void SetUp() override {
        if (!VectorPathRuns(GetParam())) GTEST_SKIP() << "this processor does not run that vector path";
    }
};

inline std::string VectorPathName(const testing::TestParamInfo<VectorPath>& info) {
    switch (info.param) {
        case VectorPath::Sse2: return "Sse2";
        case VectorPath::Avx2: return "Avx2";
        default: return "Plain";
    }
}

// Every width up to 300 pixels (up to two whole blocks of 128 and a partial
// one), then rows of several whole vector steps with and without an odd block.
inline std::vector<int32_t> PlaneOracleWidths() {
    std::vector<int32_t> widths;
    for (int32_t width = 0; width <= 300; ++width) widths.push_back(width);
    for (int32_t width : {383, 384, 520, 640, 1017, 4096}) widths.push_back(width);
    return widths;
}

}  // namespace test

#define INSTANTIATE_ON_EACH_VECTOR_PATH(suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(Paths, suite,                                                             \
                             testing::Values(VectorPath::Plain, VectorPath::Sse2, VectorPath::Avx2), \
                             test::VectorPathName)
