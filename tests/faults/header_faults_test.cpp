// Header reading and fltInfo against a kernel whose reads and seeks fail on
// request: each failure gives its code, and no failed seek makes a scan loop.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel_faults.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

const std::vector<uint32_t> CMAP(4, 0x102030);
const uint32_t HAM = test::CAMG_HAM;

// BMHD, CMAP, CAMG, BODY: reads 1 container, 2 and 3 BMHD, 4 CMAP header,
// 5 and 6 CAMG, 7 BODY header; seeks 1 start, 2 end, 3 offset 12, then one
// after each chunk.
Bytes HamPage() {
    test::Bmhd bmhd;
    bmhd.planes = 6;
    return test::SimplePage(bmhd, Bytes(12), &CMAP, &HAM);
}

struct Reading {
    int32_t answer = 0;
    FormatInfo info{};
    IlbmReadState state{};
};

Reading ReadArmed(const Bytes& file, uint32_t operation, uint32_t nth, int32_t kind,
                  uint32_t pageNumber = 1) {
    test::TempDir dir;
    test::KernelFile opened(dir.Write("page.iff", file));
    KernelFaultsReset();
    if (nth != 0) {
        EXPECT_EQ(KernelFaultsArm(operation, nth, kind), 1);
    }
    Reading reading;
    reading.info.handlerState = &reading.state;
    reading.info.pageNumber = pageNumber;
    reading.answer = ReadContainerHeader(opened.handle(), &reading.info);
    reading.info.handlerState = nullptr;
    return reading;
}

class HeaderFaults : public testing::Test {
protected:
    void TearDown() override { KernelFaultsReset(); }
};

struct FaultCase {
    const char* name;
    uint32_t operation;
    uint32_t nth;
    int32_t kind;
    int32_t answer;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

class HeaderFaultCodes : public testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override { KernelFaultsReset(); }
};

TEST_P(HeaderFaultCodes, GiveTheirCode) {
    const FaultCase& c = GetParam();
    EXPECT_EQ(ReadArmed(HamPage(), c.operation, c.nth, c.kind).answer, c.answer);
    EXPECT_EQ(KernelFaultsFired(), 1u);
}

constexpr uint32_t READ = KERNEL_FAULT_READ;
constexpr uint32_t SEEK = KERNEL_FAULT_SEEK;
constexpr int32_t FAIL = KERNEL_FAULT_FAIL;
constexpr int32_t SHORT = KERNEL_FAULT_SHORT;

INSTANTIATE_TEST_SUITE_P(
    Faults, HeaderFaultCodes,
    testing::Values(FaultCase{"container_read_fails", READ, 1, FAIL, RESULT_READ_FAILED},
                    FaultCase{"container_read_short", READ, 1, SHORT, RESULT_READ_FAILED},
                    FaultCase{"bmhd_header_read_fails", READ, 2, FAIL, RESULT_READ_FAILED},
                    FaultCase{"bmhd_header_read_short", READ, 2, SHORT, RESULT_READ_FAILED},
                    FaultCase{"bmhd_data_read_fails", READ, 3, FAIL, RESULT_READ_FAILED},
                    FaultCase{"bmhd_data_read_short", READ, 3, SHORT, RESULT_READ_FAILED},
                    FaultCase{"chunk_header_read_fails", READ, 4, FAIL, RESULT_NOT_THIS_FORMAT},
                    FaultCase{"chunk_header_read_short", READ, 4, SHORT, RESULT_NOT_THIS_FORMAT},
                    FaultCase{"body_header_read_fails", READ, 7, FAIL, RESULT_NOT_THIS_FORMAT},
                    FaultCase{"file_length_unknown", SEEK, 2, FAIL, RESULT_NOT_THIS_FORMAT},
                    FaultCase{"offset_12_unreachable", SEEK, 3, FAIL, RESULT_CANNOT_POSITION}),
    [](const auto& info) { return std::string(info.param.name); });

// A CAMG word that cannot be read, wholly or in part, counts as 0.
TEST_F(HeaderFaults, UnreadableCamgBytesCountAsZero) {
    for (int32_t kind : {FAIL, SHORT}) {
        const Reading reading = ReadArmed(HamPage(), READ, 6, kind);
        ASSERT_EQ(reading.answer, RESULT_OK) << kind;
        EXPECT_EQ(reading.state.ham, 0) << kind;
        EXPECT_EQ(reading.info.bitsPerPixel, 6) << kind;
    }
}

TEST_F(HeaderFaults, CatMemberHeaderReadErrorIsAReadFailure) {
    const Bytes cat = test::Cat({HamPage(), HamPage()});
    // Read 1 is the container, 2 the first member header, 3 to 8 the first
    // page's chunks, 9 the second member header.
    EXPECT_EQ(ReadArmed(cat, READ, 2, FAIL).answer, RESULT_READ_FAILED);
    EXPECT_EQ(ReadArmed(cat, READ, 9, FAIL).answer, RESULT_READ_FAILED);
    EXPECT_EQ(ReadArmed(cat, READ, 9, SHORT).answer, RESULT_READ_FAILED);
}

TEST_F(HeaderFaults, InfoPassesThePositioningFailureOn) {
    test::TempDir dir;
    test::KernelFile opened(dir.Write("page.iff", HamPage()));
    HostFileInfo fileInfo{};
    InfoRequest request{};
    request.handle = opened.handle();
    request.fileInfo = &fileInfo;
    // fltInfo's own rewind is seek 1; the header reading's seek to offset 12 is seek 4.
    KernelFaultsReset();
    ASSERT_EQ(KernelFaultsArm(SEEK, 4, FAIL), 1);
    EXPECT_EQ(fltInfo(&request), RESULT_CANNOT_POSITION);
    KernelFaultsReset();
    ASSERT_EQ(KernelFaultsArm(SEEK, 1, FAIL), 1);
    EXPECT_EQ(fltInfo(&request), RESULT_OK);
}

// Every read and every seek of a CAT reading fails in turn: each reading ends
// with one of the header reading's answers, after a bounded number of calls.
TEST_F(HeaderFaults, NoFailedCallMakesAScanRunAway) {
    test::Bmhd wide;
    wide.width = 320;
    const Bytes cat = test::Cat({HamPage(), test::Chunk("ANNO", test::Text("between pages")),
                                 test::SimplePage(wide, Bytes(40)), HamPage()});
    const std::set<int32_t> answers = {
        RESULT_OK,        RESULT_CANNOT_POSITION,     RESULT_READ_FAILED, RESULT_NOT_THIS_FORMAT,
        RESULT_TOO_LARGE, RESULT_UNSUPPORTED_VARIANT, RESULT_NO_ILBM_PAGE};
    for (uint32_t page : {2u, 9u}) {
        ASSERT_EQ(ReadArmed(cat, 0, 0, 0, page).answer, RESULT_OK);
        const uint32_t reads = KernelFaultsCalls(READ);
        const uint32_t seeks = KernelFaultsCalls(SEEK);
        for (uint32_t operation : {READ, SEEK}) {
            const uint32_t calls = operation == READ ? reads : seeks;
            for (uint32_t nth = 1; nth <= calls; ++nth) {
                const Reading reading = ReadArmed(cat, operation, nth, FAIL, page);
                EXPECT_TRUE(answers.count(reading.answer)) << operation << " " << nth;
                EXPECT_LE(KernelFaultsCalls(READ), cat.size() / 8) << operation << " " << nth;
            }
        }
    }
}

}  // namespace
