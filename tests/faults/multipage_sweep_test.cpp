// Every kernel read, write and seek of a save into a multi-page file, and of a
// page deletion, fails in turn (or comes up short), once per run: the file is
// always either the old one, with a failure, or the new one, with success.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/kernel_faults.h"
#include "tests/support/multipage_files.h"
#include "tests/support/multipage_host.h"

namespace {

using test::Bytes;
using test::PagePicture;

// Old pages 1 to 3, a new page N longer than a 1024-byte piece and a new page S
// shorter than one (every piece then overlaps its own destination).
constexpr PagePicture PAGES[] = {
    {64, 40, 4, 51}, {16, 5, 1, 52}, {48, 30, 5, 53}, {80, 30, 6, 54}, {16, 4, 1, 55}};
constexpr int NEW_PAGE = 3;
constexpr int SHORT_NEW_PAGE = 4;

struct Scenario {
    const char* name;
    int32_t deletePage;  // 0: a save of the last page of order with pageFlags and pageNumber
    uint32_t pageFlags;
    int32_t pageNumber;
    const char* order;  // the pages afterwards
};
// Printed by its name: the record's padding holds no value.
void PrintTo(const Scenario& c, std::ostream* out) { *out << c.name; }

constexpr Scenario SCENARIOS[] = {
    {"Append", 0, 0, 0, "123N"},
    {"InsertBefore1", 0, SAVE_PAGE_INSERT, 1, "N123"},
    {"InsertBefore3", 0, SAVE_PAGE_INSERT, 3, "12N3"},
    {"Replace1", 0, SAVE_PAGE_REPLACE, 1, "N23"},
    {"Replace2", 0, SAVE_PAGE_REPLACE, 2, "1N3"},
    {"Replace3", 0, SAVE_PAGE_REPLACE, 3, "12N"},
    {"InsertShortBefore1", 0, SAVE_PAGE_INSERT, 1, "S123"},
    {"ReplaceShort2", 0, SAVE_PAGE_REPLACE, 2, "1S3"},
    {"Delete1", 1, 0, 0, "23"},
    {"Delete2", 2, 0, 0, "13"},
    {"Delete3", 3, 0, 0, "12"},
};

struct Fault {
    const char* name;
    uint32_t operations;
    int32_t kind;
};

constexpr Fault FAULTS[] = {
    {"failed read", KERNEL_FAULT_READ, KERNEL_FAULT_FAIL},
    {"failed write", KERNEL_FAULT_WRITE, KERNEL_FAULT_FAIL},
    {"failed seek", KERNEL_FAULT_SEEK, KERNEL_FAULT_FAIL},
    {"short read", KERNEL_FAULT_READ, KERNEL_FAULT_SHORT},
    {"short write", KERNEL_FAULT_WRITE, KERNEL_FAULT_SHORT},
};

std::vector<PagePicture> PagesOf(const char* order) {
    std::vector<PagePicture> pages;
    for (const char* page = order; *page != '\0'; ++page) {
        const int index = *page == 'N' ? NEW_PAGE : *page == 'S' ? SHORT_NEW_PAGE : *page - '1';
        pages.push_back(PAGES[index]);
    }
    return pages;
}

Bytes FileOf(const char* order) {
    std::vector<Bytes> members;
    for (const PagePicture& page : PagesOf(order)) members.push_back(test::PageBytes(page));
    return test::CatOf(members);
}

int32_t RunScenario(const Scenario& scenario, const std::string& path) {
    if (scenario.deletePage != 0) {
        DeleteRequest request{path.c_str(), scenario.deletePage};
        return fltDeletePage(&request);
    }
    const bool shortPage = std::string(scenario.order).find('S') != std::string::npos;
    return test::SaveImage(path, PAGES[shortPage ? SHORT_NEW_PAGE : NEW_PAGE], FORMAT_ILBM_CAT,
                           scenario.pageFlags, scenario.pageNumber);
}

class FaultSweep : public testing::TestWithParam<Scenario> {
protected:
    void TearDown() override { KernelFaultsReset(); }
};

TEST_P(FaultSweep, LeavesTheOldFileOrTheNewOne) {
    const Scenario& scenario = GetParam();
    KernelFaultsReset();
    const Bytes oldFile = FileOf("123");
    const Bytes newFile = FileOf(scenario.order);
    test::TempDir dir;
    const std::string path = dir.File("pages.iff");
    for (const Fault& fault : FAULTS) {
        test::WriteWholeFile(path, oldFile);
        KernelFaultsReset();
        ASSERT_EQ(RunScenario(scenario, path), 1);
        const uint32_t calls = KernelFaultsCalls(fault.operations);
        ASSERT_EQ(test::ReadWholeFile(path), newFile);
        for (uint32_t nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(nth) + " of " +
                         std::to_string(calls));
            test::WriteWholeFile(path, oldFile);
            KernelFaultsReset();
            ASSERT_EQ(KernelFaultsArm(fault.operations, nth, fault.kind), 1);
            const int32_t answer = RunScenario(scenario, path);
            const uint32_t fired = KernelFaultsFired();
            KernelFaultsReset();
            const Bytes file = test::ReadWholeFile(path);
            if (answer == 1) {
                ASSERT_EQ(file, newFile) << "answer 1, fired " << fired;
                ASSERT_TRUE(test::PagesAre(path, PagesOf(scenario.order)));
            } else {
                ASSERT_EQ(file, oldFile) << "answer " << answer << ", fired " << fired;
                ASSERT_TRUE(test::PagesAre(path, PagesOf("123")));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SavesAndDeletes, FaultSweep, testing::ValuesIn(SCENARIOS),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
