// Steps the tool tests take again and again: converting, and reading what `info` says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/run_program.h"

namespace test {

// Runs `ilbm convert IN OUT options...`; fails the test with ilbm's stderr when it fails.
testing::AssertionResult Convert(const std::string& in, const std::string& out,
                                 const std::vector<std::string>& options = {});

// The members of a CAT file, each with its header and pad byte.
std::vector<std::vector<uint8_t>> CatMembers(const std::vector<uint8_t>& file);

// ilbmtoppm's PPM of an ILBM file into ppm; false when it refuses.
bool PeerToPpm(const std::string& ilbm, const std::string& ppm);

// A number field of `ilbm info FILE --page N --json`, or -1 when it cannot be had.
long InfoField(const std::string& path, const std::string& field, int page = 1,
               const std::vector<std::string>& options = {});

// Options that preload the stopper (stopper/write_stopper.cpp) into ilbm: it is stopped by
// signal at its call-th file change (0: never); countFile, when given, receives the number
// of file changes made. Under AddressSanitizer the preloaded library cannot come before
// the sanitizer's runtime, so its link order check is turned off.
RunOptions StoppedAt(long call, int signal, const std::string& countFile = {});
// The file changes of `ilbm args`, run through to the end (the test fails when it fails);
// countFile is a scratch file.
long CountFileChanges(const std::vector<std::string>& args, const std::string& countFile);
// points stops spread from the first file change to the last, and the last three.
std::vector<long> SpreadPoints(long changes, int points);

}  // namespace test
