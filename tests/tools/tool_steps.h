// Steps the tool tests take again and again: converting, and reading what `info` says.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/run_program.h"

namespace test {

// Runs `ilbm convert IN OUT options...`; fails the test with ilbm's stderr when it fails.
testing::AssertionResult Convert(const std::string& in, const std::string& out,
                                 const std::vector<std::string>& options = {});

// ilbmtoppm's PPM of an ILBM file into ppm; false when it refuses.
bool PeerToPpm(const std::string& ilbm, const std::string& ppm);

// A number field of `ilbm info FILE --page N --json`, or -1 when it cannot be had.
long InfoField(const std::string& path, const std::string& field, int page = 1,
               const std::vector<std::string>& options = {});

}  // namespace test
