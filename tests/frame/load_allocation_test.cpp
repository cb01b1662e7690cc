// fltLoad with each allocation failing in turn: every buffer of the load has
// its answer, the rows stop, and nothing stays allocated (the sanitizer build
// checks the last).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frame/protocol/result_codes.h"
#include "tests/support/load_host.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

struct AllocationCase {
    const char* name;
    uint8_t compression;
    bool ham;
    bool withCmap;
    int noMemory;     // allocations whose failure answers -1
    int notLoadable;  // allocations whose failure answers -9
};

// 3 rows of 16 pixels, 6 planes.
std::string WritePage(const test::TempDir& dir, const AllocationCase& c) {
    test::Bmhd bmhd;
    bmhd.width = 16;
    bmhd.height = 3;
    bmhd.planes = 6;
    bmhd.compression = c.compression;
    Bytes body = test::PlanarRows({{1, 2, 3}, {0x21, 0x12}, {0x31}}, 16, 6);
    if (c.compression != 0) {
        Bytes packed;
        for (size_t row = 0; row < body.size(); row += 12) {
            packed.push_back(11);
            packed.insert(packed.end(), body.begin() + long(row), body.begin() + long(row + 12));
        }
        body = packed;
    }
    const std::vector<uint32_t> cmap = {0x102030, 0x405060};
    const uint32_t camg = c.ham ? test::CAMG_HAM : 0;
    return dir.Write("page.iff", test::SimplePage(bmhd, body, c.withCmap ? &cmap : nullptr, &camg));
}

TEST(fltLoadAllocation, EveryBufferHasItsAnswer) {
    // -1: the read state, the strip, the encoded row, the row tables (3 on HAM pages).
    // -9: the colour map's arrays (1 for HAM base colours without CMAP, 2 with a
    //     CMAP, none for a default palette otherwise) and each compressed row's read-ahead.
    const AllocationCase cases[] = {
        {"stored, CMAP", 0, false, true, 4, 2},
        {"compressed, CMAP", 1, false, true, 4, 2 + 3},
        {"compressed HAM, CMAP", 1, true, true, 6, 2 + 3},
        {"stored HAM, no CMAP", 0, true, false, 6, 1},
        {"stored, no CMAP", 0, false, false, 4, 0},
    };
    test::TempDir dir;
    for (const AllocationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WritePage(dir, c);
        const int32_t stride = c.ham ? 48 : 8;
        std::map<int32_t, int> answers;
        for (int nth = 1; nth < 100; ++nth) {
            test::LoadHost host(stride);
            int32_t answer = 0;
            {
                test::NothrowAllocationFailure failure(nth);
                answer = host.Load(path);
            }
            ++answers[answer];
            if (answer == RESULT_NOT_THIS_FORMAT) {
                EXPECT_LT(host.strips.size(), 3u) << nth;
                // A default palette is made before the base colours, and is kept.
                if (!c.withCmap) {
                    EXPECT_NE(host.Palette(), nullptr) << nth;
                }
            }
            // After the first allocation the palette is the host's before any row buffer.
            if (answer == RESULT_NO_MEMORY && nth > 1) {
                EXPECT_NE(host.Palette(), nullptr) << nth;
            }
            if (answer == RESULT_OK && host.strips.size() == 3 && host.Palette() != nullptr) break;
        }
        EXPECT_EQ(answers[RESULT_NO_MEMORY], c.noMemory);
        EXPECT_EQ(answers[RESULT_NOT_THIS_FORMAT], c.notLoadable);
        // The kernel's own allocations: a file that cannot be opened, or a page without palette.
        for (const auto& [answer, count] : answers) {
            EXPECT_TRUE(answer == RESULT_OK || answer == RESULT_NO_MEMORY ||
                        answer == RESULT_NOT_THIS_FORMAT || answer == RESULT_CANNOT_OPEN)
                << answer;
        }
    }
}

}  // namespace
