// The test kernel's fault injection: counting calls, and striking exactly the armed
// call with a failure or a short transfer while every other call runs normally.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/kernel.h"
#include "host/kernel_faults.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class KernelFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KernelFaultsReset();
        path_ = dir_.Write("file", Text("0123456789"));
    }
    void TearDown() override { KernelFaultsReset(); }

    int32_t Open() {
        return KernelOpen(path_.c_str(), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE,
                          KERNEL_PERMISSION_WRITE);
    }
    int32_t Write(int32_t handle, const std::string& text) {
        return KernelWrite(handle, text.data(), uint32_t(text.size()));
    }
    Bytes Content() const { return test::ReadWholeFile(path_); }

    test::TempDir dir_;
    std::string path_;
};

TEST_F(KernelFaultsTest, CountsTheCallsOfEachOperation) {
    const int32_t handle = Open();
    char buffer[4] = {};
    KernelRead(handle, buffer, 4);
    KernelRead(handle, buffer, 4);
    Write(handle, "ab");
    KernelWrite(handle, nullptr, 0);
    KernelSeek(handle, 0, KERNEL_SEEK_START);
    KernelClose(handle);
    KernelClose(handle);  // not open: still a call
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_OPEN), 1u);
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_READ), 2u);
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_WRITE), 2u);
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_SEEK), 1u);
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_CLOSE), 2u);
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_READ | KERNEL_FAULT_WRITE), 4u);
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_ALL_OPERATIONS), 8u);
    EXPECT_EQ(KernelFaultsFired(), 0u);
    KernelFaultsReset();
    EXPECT_EQ(KernelFaultsCalls(KERNEL_FAULT_ALL_OPERATIONS), 0u);
}

// Three writes of "ab" at positions 0, 2 and 4 with one of them struck.
struct WriteFaultCase {
    uint32_t nth;
    int32_t kind;
    std::vector<int32_t> answers;
    std::string content;
};

// Printed by its fields: the record's padding holds no value.
void PrintTo(const WriteFaultCase& c, std::ostream* out) {
    *out << "write " << c.nth << ", fault kind " << c.kind;
}

class KernelWriteFaultTest : public KernelFaultsTest,
                             public ::testing::WithParamInterface<WriteFaultCase> {};

TEST_P(KernelWriteFaultTest, StrikesOnlyTheNthWrite) {
    const WriteFaultCase& c = GetParam();
    const int32_t handle = Open();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_WRITE, c.nth, c.kind), 1);
    std::vector<int32_t> answers;
    for (const char* text : {"ab", "cd", "ef"}) answers.push_back(Write(handle, text));
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(KernelClose(handle), 0);
    EXPECT_EQ(Content(), Text(c.content));
    EXPECT_EQ(KernelFaultsFired(), c.nth <= 3 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, KernelWriteFaultTest,
    ::testing::Values(WriteFaultCase{1, KERNEL_FAULT_FAIL, {-1, 2, 2}, "cdef456789"},
                      WriteFaultCase{2, KERNEL_FAULT_FAIL, {2, -1, 2}, "abef456789"},
                      WriteFaultCase{3, KERNEL_FAULT_FAIL, {2, 2, -1}, "abcd456789"},
                      WriteFaultCase{4, KERNEL_FAULT_FAIL, {2, 2, 2}, "abcdef6789"},
                      WriteFaultCase{1, KERNEL_FAULT_SHORT, {1, 2, 2}, "acdef56789"},
                      WriteFaultCase{2, KERNEL_FAULT_SHORT, {2, 1, 2}, "abcef56789"}));

TEST_F(KernelFaultsTest, ShortReadMovesHalfAndAnswersIt) {
    const int32_t handle = Open();
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_READ | KERNEL_FAULT_WRITE, 1, KERNEL_FAULT_SHORT), 1);
    char buffer[10] = {};
    EXPECT_EQ(KernelRead(handle, buffer, 6), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), 3);
    EXPECT_EQ(KernelRead(handle, buffer, 6), 6);  // one fault only
    EXPECT_EQ(KernelClose(handle), 0);
}

TEST_F(KernelFaultsTest, ShortTransferOfOneByteMovesNothing) {
    const int32_t handle = Open();
    char byte = 0;
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_READ, 1, KERNEL_FAULT_SHORT), 1);
    EXPECT_EQ(KernelRead(handle, &byte, 1), 0);
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_WRITE, 1, KERNEL_FAULT_SHORT), 1);
    EXPECT_EQ(Write(handle, "x"), 0);
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), 0);
    EXPECT_EQ(KernelClose(handle), 0);
    EXPECT_EQ(Content(), Text("0123456789"));  // not cut by a write of nothing
    EXPECT_EQ(KernelFaultsFired(), 2u);
}

TEST_F(KernelFaultsTest, ShortPassesOverEndingTheFileAndFailStopsIt) {
    const int32_t handle = Open();
    ASSERT_EQ(KernelSeek(handle, 8, KERNEL_SEEK_START), 8);
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_WRITE, 1, KERNEL_FAULT_SHORT), 1);
    EXPECT_EQ(KernelWrite(handle, nullptr, 0), 0);
    EXPECT_EQ(Content(), Text("01234567"));
    EXPECT_EQ(Write(handle, "wxyz"), 2);  // the first write that moves bytes takes it
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_WRITE, 1, KERNEL_FAULT_FAIL), 1);
    ASSERT_EQ(KernelSeek(handle, 4, KERNEL_SEEK_START), 4);
    EXPECT_EQ(KernelWrite(handle, nullptr, 0), -1);
    EXPECT_EQ(KernelClose(handle), 0);
    EXPECT_EQ(Content(), Text("01234567wx"));
}

TEST_F(KernelFaultsTest, FailedOpenSeekAndCloseDoNothing) {
    const std::string missing = dir_.File("missing");
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_OPEN, 1, KERNEL_FAULT_FAIL), 1);
    EXPECT_EQ(KernelOpen(missing.c_str(), 0x8302, KERNEL_PERMISSION_WRITE), -1);
    EXPECT_FALSE(test::FileExists(missing));

    const int32_t handle = Open();
    ASSERT_GE(handle, 0);
    ASSERT_EQ(KernelSeek(handle, 3, KERNEL_SEEK_START), 3);
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_SEEK, 1, KERNEL_FAULT_FAIL), 1);
    EXPECT_EQ(KernelSeek(handle, 7, KERNEL_SEEK_START), -1);
    EXPECT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), 3);

    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_CLOSE, 1, KERNEL_FAULT_FAIL), 1);
    EXPECT_EQ(KernelClose(handle), -1);
    EXPECT_EQ(KernelClose(handle), 0);  // it stayed open
    EXPECT_EQ(KernelFaultsFired(), 3u);
}

TEST_F(KernelFaultsTest, ArmingRefusesWhatCanNeverStrike) {
    struct Arming { uint32_t operations, nth; int32_t kind; };
    for (Arming bad : {Arming{0, 1, KERNEL_FAULT_FAIL}, Arming{0x20, 1, KERNEL_FAULT_FAIL},
                       Arming{KERNEL_FAULT_READ, 0, KERNEL_FAULT_FAIL},
                       Arming{KERNEL_FAULT_READ, 1, 0}, Arming{KERNEL_FAULT_READ, 1, 3},
                       Arming{KERNEL_FAULT_SEEK | KERNEL_FAULT_OPEN, 1, KERNEL_FAULT_SHORT}}) {
        EXPECT_EQ(KernelFaultsArm(bad.operations, bad.nth, bad.kind), -1) << bad.operations;
    }
    // A refused arming also takes back the fault armed before it.
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_SEEK, 1, KERNEL_FAULT_FAIL), 1);
    EXPECT_EQ(KernelFaultsArm(KERNEL_FAULT_SEEK, 0, KERNEL_FAULT_FAIL), -1);
    const int32_t handle = Open();
    EXPECT_EQ(KernelSeek(handle, 2, KERNEL_SEEK_START), 2);
    EXPECT_EQ(KernelClose(handle), 0);
    EXPECT_EQ(KernelFaultsFired(), 0u);
}

}  // namespace
