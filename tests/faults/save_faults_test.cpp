// fltSave under kernel faults: every write and seek of a save fails in turn, or
// comes up short, once per run. A save answers 1 only over the complete file,
// and a failed save into a multi-page file leaves it byte for byte as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "host/kernel_faults.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/save_host.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

struct Fault {
    const char* name;
    uint32_t operations;
    int32_t kind;
};

constexpr Fault FAULTS[] = {
    {"failed write", KERNEL_FAULT_WRITE, KERNEL_FAULT_FAIL},
    {"short write", KERNEL_FAULT_WRITE, KERNEL_FAULT_SHORT},
    {"failed seek", KERNEL_FAULT_SEEK, KERNEL_FAULT_FAIL},
    {"failed read", KERNEL_FAULT_READ, KERNEL_FAULT_FAIL},
};

// A 4-bit page of 20 × 3 with a colour map, so every message writes something.
int32_t SavePage(const std::string& path, int32_t format) {
    test::SaveHost host(20, 3, 4);
    for (size_t i = 0; i < host.pixels.size(); ++i) host.pixels[i] = uint8_t(i * 37);
    for (uint32_t i = 0; i < 16; ++i) host.SetColor(i, i * 0x0F0E0Du);
    SaveRequest request = host.Request(path.c_str(), format);
    return fltSave(&request);
}

class SaveFaults : public testing::Test {
protected:
    void TearDown() override { KernelFaultsReset(); }

    // Runs the save once per call of each fault's operations, the nth call faulted.
    // oldFile empty: a new single-image file; otherwise a multi-page file to append to.
    void Sweep(const Bytes& oldFile) {
        const int32_t format = oldFile.empty() ? FORMAT_ILBM : FORMAT_ILBM_CAT;
        const std::string path = dir_.File("page.iff");
        for (const Fault& fault : FAULTS) {
            Restore(path, oldFile);
            KernelFaultsReset();
            ASSERT_EQ(SavePage(path, format), 1);
            const uint32_t calls = KernelFaultsCalls(fault.operations);
            const Bytes newFile = test::ReadWholeFile(path);
            for (uint32_t nth = 1; nth <= calls; ++nth) {
                SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(nth) +
                             " of " + std::to_string(calls));
                Restore(path, oldFile);
                KernelFaultsReset();
                ASSERT_EQ(KernelFaultsArm(fault.operations, nth, fault.kind), 1);
                const int32_t answer = SavePage(path, format);
                const uint32_t fired = KernelFaultsFired();
                KernelFaultsReset();
                const Bytes file = test::ReadWholeFile(path);
                if (answer == 1) {
                    ASSERT_EQ(file, newFile) << "fired " << fired;
                } else if (!oldFile.empty()) {
                    ASSERT_EQ(file, oldFile) << "answer " << answer;
                }
                ASSERT_TRUE(fired == 0 || answer != 1) << "a fault fired and the save answered 1";
            }
        }
    }

    static void Restore(const std::string& path, const Bytes& oldFile) {
        test::WriteWholeFile(path, oldFile);
    }

    test::TempDir dir_;
};

TEST_F(SaveFaults, NewSingleImageFileIsCompleteOrTheSaveFails) { Sweep({}); }

// The container size crosses 64 KiB with the new page, so a short write of it
// changes the old size field: the failed save must put the old one back.
TEST_F(SaveFaults, AppendedPageIsCompleteOrTheOldFileStays) {
    const Bytes filler = test::Chunk("FILL", Bytes(65500, 0x5A));
    const Bytes oldFile = test::Cat({filler});
    ASSERT_LT(oldFile.size(), 0x10000u);
    Sweep(oldFile);
}

}  // namespace

namespace {

// An existing multi-page file that cannot be opened for update is refused, never
// created afresh (which would truncate it).
TEST(SaveOpenFaults, ExistingContainerThatCannotBeUpdatedKeepsItsPages) {
    test::TempDir dir;
    const Bytes page = test::SimplePage({}, Bytes(2, 0));
    const std::string path = dir.Write("pages.iff", test::Cat({page, page}));
    const Bytes before = test::ReadWholeFile(path);
    KernelFaultsReset();
    ASSERT_EQ(KernelFaultsArm(KERNEL_FAULT_OPEN, 1, KERNEL_FAULT_FAIL), 1);
    EXPECT_EQ(SavePage(path, FORMAT_ILBM_CAT), -14);
    KernelFaultsReset();
    EXPECT_EQ(test::ReadWholeFile(path), before);
}

}  // namespace
