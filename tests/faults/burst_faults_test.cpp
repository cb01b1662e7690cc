// Faults that outlast every retry: a save that has inserted its page but cannot
// remove the old one must keep every page rather than cut the file back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kernel_faults.h"
#include "tests/support/multipage_files.h"
#include "tests/support/multipage_host.h"

namespace {

using test::Bytes;
using test::PagePicture;

// Old pages 1 to 3 and the new page N, all shorter than a 1024-byte piece, so
// that every move is one read and one write.
constexpr PagePicture PAGES[] = {{16, 20, 4, 61}, {16, 6, 1, 62}, {32, 10, 5, 63}, {16, 8, 6, 64}};

std::vector<PagePicture> PagesOf(const std::string& order) {
    std::vector<PagePicture> pages;
    for (char page : order) pages.push_back(PAGES[page == 'N' ? 3 : page - '1']);
    return pages;
}

Bytes FileOf(const std::string& order) {
    std::vector<Bytes> members;
    for (const PagePicture& page : PagesOf(order)) members.push_back(test::PageBytes(page));
    return test::CatOf(members);
}

struct Replacement {
    int32_t pageNumber;
    const char* placed;  // the pages when the save succeeds
    const char* kept;    // the pages when the old page could not be removed
};

TEST(BurstFaults, AReplacementThatCannotRemoveTheOldPageKeepsEveryPage) {
    const Replacement cases[] = {{1, "N23", "1N23"}, {2, "1N3", "12N3"}};
    // Reads only: the cut-back after a failure needs writes and seeks of its own.
    const uint32_t operations[] = {KERNEL_FAULT_READ};
    test::TempDir dir;
    const std::string path = dir.File("pages.iff");
    const Bytes oldFile = FileOf("123");
    for (const Replacement& c : cases) {
        for (uint32_t operation : operations) {
            test::WriteWholeFile(path, oldFile);
            KernelFaultsReset();
            ASSERT_EQ(test::SaveImage(path, PAGES[3], FORMAT_ILBM_CAT, SAVE_PAGE_REPLACE,
                                      c.pageNumber),
                      1);
            const uint32_t calls = KernelFaultsCalls(operation);
            bool sawKept = false;
            for (uint32_t nth = 1; nth <= calls; ++nth) {
                SCOPED_TRACE("replace " + std::to_string(c.pageNumber) + ", operation " +
                             std::to_string(operation) + ", calls " + std::to_string(nth) + "+");
                test::WriteWholeFile(path, oldFile);
                KernelFaultsReset();
                // As many failures in a row as a step that must finish has attempts.
                ASSERT_EQ(KernelFaultsArmBurst(operation, nth, KERNEL_FAULT_FAIL, 3), 1);
                const int32_t answer = test::SaveImage(path, PAGES[3], FORMAT_ILBM_CAT,
                                                       SAVE_PAGE_REPLACE, c.pageNumber);
                KernelFaultsReset();
                const Bytes file = test::ReadWholeFile(path);
                if (answer == 1) {
                    EXPECT_EQ(file, FileOf(c.placed));
                } else {
                    sawKept = sawKept || file == FileOf(c.kept);
                    EXPECT_TRUE(file == oldFile || file == FileOf(c.kept))
                        << "answer " << answer << ", " << file.size() << " bytes, old "
                        << oldFile.size() << ", kept " << FileOf(c.kept).size() << ", pages "
                        << test::InfoPageCount(path);
                }
            }
            EXPECT_TRUE(sawKept) << "no run reached a failed removal";
        }
    }
}

}  // namespace
