// fltDeletePage: removing one page of a multi-page file in place.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/multipage_files.h"
#include "tests/support/multipage_host.h"

namespace {

using test::Bytes;
using test::PagePicture;

// Fills a DeleteRequest and hands back the raw result code. The request only borrows the
// characters of `path`, which the caller's string keeps alive for the length of the call.
int32_t DeletePage(const std::string& path, int32_t pageNumber) {
    DeleteRequest request{path.c_str(), pageNumber};
    return fltDeletePage(&request);
}

// The last number differs in all six pages, so a wrong page left behind shows up in the byte
// comparison.
constexpr PagePicture SMALL[] = {{16, 5, 1, 31}, {32, 3, 2, 32}, {16, 9, 1, 33}};
constexpr PagePicture LARGE[] = {{64, 40, 4, 41}, {96, 40, 8, 42}, {48, 30, 5, 43}};

// One row of the deletion table. A refused deletion lists "123", since all three pages must then
// still be there.
struct Deletion {
    int32_t pageNumber;
    int32_t answer;
    const char* order;  // the pages left
};

TEST(DeletePage, RemovesThePageAndPatchesTheSize) {
    // Page numbers from 1 to 3 exist; 0, 4 and INT32_MAX are refused with -310. A negative number
    // of any size means the last page, so -1 and -7 both leave "12".
    const Deletion cases[] = {{0, -310, "123"}, {1, 1, "23"},     {2, 1, "13"},
                              {3, 1, "12"},     {4, -310, "123"}, {-1, 1, "12"},
                              {-7, 1, "12"},    {INT32_MAX, -310, "123"}};
    // The arrays decay to pointers here and lose their length, which is why the loop below counts
    // to a fixed 3.
    for (const PagePicture* set : {SMALL, LARGE}) {
        // Both maps are keyed by the digits '1' to '3' that `order` is written in.
        std::map<char, Bytes> bytes;
        std::map<char, PagePicture> images;
        for (int i = 0; i < 3; ++i) {
            bytes[char('1' + i)] = test::PageBytes(set[i]);
            images[char('1' + i)] = set[i];
        }
        // A deletion changes the file, so each case writes the three pages anew into a directory
        // of its own.
        for (const Deletion& c : cases) {
            SCOPED_TRACE(std::to_string(set[0].seed) + " page " + std::to_string(c.pageNumber));
            std::vector<Bytes> members;
            std::vector<PagePicture> pages;
            for (const char* page = c.order; *page != '\0'; ++page) {
                members.push_back(bytes[*page]);
                pages.push_back(images[*page]);
            }
            test::TempDir dir;
            const Bytes old = test::CatOf({bytes['1'], bytes['2'], bytes['3']});
            const std::string path = dir.Write("pages.iff", old);
            EXPECT_EQ(DeletePage(path, c.pageNumber), c.answer);
            const Bytes file = test::ReadWholeFile(path);
            // The whole file is compared, so this also fails if the size field keeps its old value
            // or the old end of the file is not cut off.
            EXPECT_EQ(file, test::CatOf(members));
            EXPECT_TRUE(test::PagesAre(path, pages));
        }
    }
}

// Members that are not pages stay where they are relative to the pages; an
// 8-byte tail at the end of the container is left alone as the reader leaves it.
TEST(DeletePage, KeepsMembersThatAreNoPages) {
    // The middle page comes from the large set, so the members behind it have to move by more than
    // a small page's length.
    const Bytes p1 = test::PageBytes(SMALL[0]), p2 = test::PageBytes(LARGE[1]),
                p3 = test::PageBytes(SMALL[2]);
    // Five bytes of text give a chunk of 8 + 5 + 1 pad byte = 14 bytes, so the walk has to round
    // odd lengths up.
    const Bytes odd = test::Chunk("ANNO", test::Text("three"));
    // It shares the id FORM with the pages, and only its type sets it apart from them.
    const Bytes other = test::Container("FORM", "8SVX", {test::Chunk("VHDR", Bytes(20, 7))});
    // Its size field leads nowhere: only the tail rule keeps the walk from following it.
    const Bytes tail = {'J', 'U', 'N', 'K', 0xff, 0xff, 0xff, 0xf0};
    struct Case {
        std::vector<Bytes> before;
        int32_t pageNumber;
        std::vector<Bytes> after;
        std::vector<PagePicture> pages;
    };
    // Numbers count pages, not members: in the first case page 2 is the third member. In the third
    // case -1 removes p2 although `other` comes after it. When page 3 goes, the tail closes up to
    // p2.
    const Case cases[] = {
        {{p1, odd, p2, p3}, 2, {p1, odd, p3}, {SMALL[0], SMALL[2]}},
        {{p1, odd, p2, other, p3}, 1, {odd, p2, other, p3}, {LARGE[1], SMALL[2]}},
        {{odd, p1, p2, other}, -1, {odd, p1, other}, {SMALL[0]}},
        {{p1, p2, p3, tail}, 3, {p1, p2, tail}, {SMALL[0], LARGE[1]}},
        {{p1, p2, p3, tail}, 1, {p2, p3, tail}, {LARGE[1], SMALL[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.pageNumber) + " of " +
                     std::to_string(c.before.size()));
        test::TempDir dir;
        const std::string path = dir.Write("pages.iff", test::CatOf(c.before));
        EXPECT_EQ(DeletePage(path, c.pageNumber), 1);
        EXPECT_EQ(test::ReadWholeFile(path), test::CatOf(c.after));
        EXPECT_TRUE(test::PagesAre(path, c.pages));
    }
}

// Files that are refused are left as they were.
TEST(DeletePage, RefusesAndLeavesTheFileAlone) {
    const Bytes page = test::PageBytes(SMALL[0]);
    const Bytes page2 = test::PageBytes(SMALL[1]);
    const Bytes note = test::Chunk("ANNO", test::Text("a note"));
    const Bytes onePage = test::CatOf({page});
    // `file` is both the input and the content expected afterwards.
    struct Case {
        const char* name;
        Bytes file;
        int32_t pageNumber;
        int32_t answer;
    };
    // -311 is for a page that exists but is the only one, while page 2 of the same file gives
    // -310. Eleven bytes are one short of the 12-byte container header. Without any page, asking
    // for the first gives -310 and asking for the last gives 0. In the damaged files page 1 itself
    // is whole, yet a bad member further on is enough to refuse. A size of 0x7ffffff0 passes 2^31
    // - 1 as soon as the 12-byte header and the member's own 8 bytes are added.
    const Case cases[] = {
        {"only page", onePage, 1, -311},
        {"only page, last", onePage, -1, -311},
        {"only page, beyond", onePage, 2, -310},
        {"single-image file", page, 1, -9},
        {"11 bytes", Bytes(onePage.begin(), onePage.begin() + 11), 1, -9},
        {"empty file", {}, 1, -9},
        {"no page, first", test::CatOf({note}), 1, -310},
        {"no page, last", test::CatOf({note}), -1, 0},
        {"empty container, last", test::CatOf({}), -1, 0},
        {"page too short for its type",
         test::CatOf({page, test::Concat({test::Text("FORM"), test::Be32(2), test::Text("ILBM")}),
                      page2}),
         1, -310},
        {"member past 2^31 - 1",
         test::CatOf({page, test::Concat({test::Text("ANNO"), test::Be32(0x7ffffff0u)}), page2}),
         1, -310},
        {"member size 0xffffffff",
         test::CatOf({page, test::Concat({test::Text("ANNO"), test::Be32(0xffffffffu)}), page2}),
         1, -310},
        {"5 bytes after the last member", test::CatOf({page, page2, Bytes(5, 1)}), 1, -310},
        {"10 bytes after the last member", test::CatOf({page, page2, Bytes(10, 1)}), 1, -310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.Write("pages.iff", c.file);
        EXPECT_EQ(DeletePage(path, c.pageNumber), c.answer);
        EXPECT_EQ(test::ReadWholeFile(path), c.file);
    }
}

TEST(DeletePage, WithoutAFileToOpenAnswersCannotCreate) {
    test::TempDir dir;
    EXPECT_EQ(DeletePage(dir.File("missing.iff"), 1), -14);
    // The request is built by hand because the helper takes a std::string, which cannot be made
    // from a null pointer.
    DeleteRequest noName{nullptr, 1};
    EXPECT_EQ(fltDeletePage(&noName), -14);
}

// Deleting down to one page, then saving again: the count stays in step.
TEST(DeletePage, AgreesWithInfoAfterEveryChange) {
    test::TempDir dir;
    const std::string path = dir.File("pages.iff");
    // The first save creates the container and the next two append to it.
    for (const PagePicture& page : LARGE) ASSERT_EQ(test::SaveImage(path, page, FORMAT_ILBM_CAT), 1);
    ASSERT_EQ(DeletePage(path, 2), 1);
    EXPECT_TRUE(test::PagesAre(path, {LARGE[0], LARGE[2]}));
    // The earlier deletion has renumbered the pages: LARGE[2] is now page 2 and becomes the only
    // one left.
    ASSERT_EQ(DeletePage(path, 1), 1);
    EXPECT_TRUE(test::PagesAre(path, {LARGE[2]}));
    ASSERT_EQ(test::SaveImage(path, SMALL[1], FORMAT_ILBM_CAT, SAVE_PAGE_INSERT, 1), 1);
    EXPECT_TRUE(test::PagesAre(path, {SMALL[1], LARGE[2]}));
    const Bytes file = test::ReadWholeFile(path);
    // The size field counts what follows the first 8 bytes, the container's id and the field
    // itself.
    EXPECT_EQ(test::CatSizeField(file), file.size() - 8);
}

}  // namespace
