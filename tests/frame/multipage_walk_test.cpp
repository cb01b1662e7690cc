// The container header, its size field, and the walk over a container's members.
#include <gtest/gtest.h>

#include <string>

#include "frame/page_maintenance.h"
#include "host/kernel.h"
#include "tests/support/multipage_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

// One mode serves all tests: the header functions write through the handle and LocatePage reads.
// Binary keeps the bytes from being translated.
constexpr int32_t READ_WRITE = KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE;

// A member's id and size field followed by whatever bytes come next.
Bytes Member(const char* id, uint32_t size, const Bytes& rest) {
    // The size is not checked against `rest` and no pad byte is added, so a test can state a size
    // that does not match what follows.
    return test::Concat({test::Text(id), test::Be32(size), rest});
}

// An open handle on a file of the given bytes, closed at the end of the scope.
class OpenFile {
public:
    // Writing the file here relies on `dir_` being constructed first, which its place ahead of
    // `path_` in the class ensures.
    explicit OpenFile(const Bytes& bytes) : path_(dir_.Write("file.iff", bytes)) {
        handle_ = KernelOpen(path_.c_str(), READ_WRITE, KERNEL_PERMISSION_WRITE);
    }
    // A destructor's body runs before the members are destroyed, so the handle is closed before
    // the directory object goes.
    ~OpenFile() { KernelClose(handle_); }
    // A copy would close the same handle a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int32_t handle() const { return handle_; }
    // Reads by path while the handle is still open, so it shows what has reached the file by then.
    Bytes Content() const { return test::ReadWholeFile(path_); }

private:
    test::TempDir dir_;
    std::string path_;
    int32_t handle_ = -1;
};

TEST(WriteCatHeader, WritesAnEmptyContainerAndGoesOnAfterIt) {
    OpenFile file({});
    ASSERT_EQ(WriteCatHeader(file.handle()), 1);
    EXPECT_EQ(KernelSeek(file.handle(), 0, KERNEL_SEEK_CURRENT), 12);
    EXPECT_EQ(file.Content(), Member("CAT ", 0, test::Text("ILBM")));

    // The header overwrites the first 12 of 20 bytes and leaves the other 8. A position already
    // past the header, 17 here, is restored, whereas the empty file ended up at 12.
    OpenFile longer(Bytes(20, 0xee));
    ASSERT_EQ(KernelSeek(longer.handle(), 17, KERNEL_SEEK_START), 17);
    ASSERT_EQ(WriteCatHeader(longer.handle()), 1);
    EXPECT_EQ(KernelSeek(longer.handle(), 0, KERNEL_SEEK_CURRENT), 17);
    EXPECT_EQ(longer.Content(),
              Member("CAT ", 0, test::Concat({test::Text("ILBM"), Bytes(8, 0xee)})));
}

TEST(PatchCatSize, WritesTheLengthLessEightPaddedToEven) {
    const Bytes header = Member("CAT ", 0, test::Text("ILBM"));
    // 12 + 6 = 18 bytes, less 8, gives 10. The odd file below has 17 bytes; it first gets a zero
    // byte to make 18 and so states 10 too.
    OpenFile even(test::Concat({header, Bytes(6, 1)}));
    ASSERT_EQ(PatchCatSize(even.handle()), 1);
    EXPECT_EQ(even.Content(), Member("CAT ", 10, test::Concat({test::Text("ILBM"), Bytes(6, 1)})));
    OpenFile odd(test::Concat({header, Bytes(5, 1)}));
    ASSERT_EQ(PatchCatSize(odd.handle()), 1);
    EXPECT_EQ(odd.Content(),
              Member("CAT ", 10, test::Concat({test::Text("ILBM"), Bytes(5, 1), {0}})));
}

TEST(LocatePage, FindsPageKOrTheLastPage) {
    const Bytes p1 = test::NumberedPage(2, 3), p2 = test::NumberedPage(3, 700);
    const Bytes odd = test::Chunk("ANNO", test::Text("odd"));  // 8 + 3 + pad
    const Bytes tiny = test::Chunk("TINY", {});                // 8 bytes: read past, moved back
    // The first member starts right after the 12-byte container header. The two members between
    // the pages must be skipped without being counted.
    const int32_t s1 = 12, s2 = s1 + int32_t(p1.size() + odd.size() + tiny.size());
    const Bytes file = test::CatOf({p1, odd, tiny, p2, odd});
    struct Case {
        int32_t k;
        int32_t answer;
        int32_t start;
        int32_t last;
    };
    // The answer is the number of the page found, not the one asked for: 3, INT32_MAX and -1 all
    // answer 2. `last` is the offset of the page's final byte, hence the - 1.
    const Case cases[] = {
        {0, 1, s1, s1 + int32_t(p1.size()) - 1},  {1, 1, s1, s1 + int32_t(p1.size()) - 1},
        {2, 2, s2, s2 + int32_t(p2.size()) - 1},  {3, 2, s2, s2 + int32_t(p2.size()) - 1},
        {-1, 2, s2, s2 + int32_t(p2.size()) - 1}, {INT32_MAX, 2, s2, s2 + int32_t(p2.size()) - 1},
    };
    // All cases share one handle, so LocatePage must not depend on where the previous walk left
    // the file position.
    OpenFile open(file);
    for (const Case& c : cases) {
        // -5 is no possible offset, so a result that was not stored shows up.
        int32_t start = -5, last = -5;
        EXPECT_EQ(LocatePage(open.handle(), c.k, &start, &last), c.answer) << c.k;
        EXPECT_EQ(start, c.start) << c.k;
        EXPECT_EQ(last, c.last) << c.k;
    }
}

TEST(LocatePage, RefusesAWalkItCannotTrust) {
    const Bytes page = test::NumberedPage(2, 3);
    struct Case {
        const char* name;
        Bytes file;
        int32_t answer;
    };
    // Exactly 8 bytes at the end stop the walk before their size counts, but 11 or 2 leftover
    // bytes are refused. A FORM of size 0 or 1 has no room for its 4-byte type. With 0x7ffffff4,
    // the header's 12 bytes and the member's own 8 already carry the end past 2^31 - 1.
    const Case cases[] = {
        {"no member", test::CatOf({}), 0},
        {"8-byte tail only", test::CatOf({Member("JUNK", 0xfffffff0u, {})}), 0},
        {"no page", test::CatOf({test::Chunk("ANNO", Bytes(30, 1))}), 0},
        {"page of size 0", test::CatOf({Member("FORM", 0, test::Text("ILBM")), page}), -7},
        {"page of size 1", test::CatOf({page, Member("FORM", 1, test::Text("ILBM")), page}), -7},
        {"end past 2^31 - 1", test::CatOf({page, Member("ANNO", 0x7ffffff4u, Bytes(4, 0))}), -7},
        {"11 bytes left", test::CatOf({page, Bytes(11, 0)}), -7},
        {"2 bytes left", test::CatOf({page, Bytes(2, 0)}), -7},
    };
    for (const Case& c : cases) {
        OpenFile open(c.file);
        int32_t start = -5, last = -5;
        // Asking for the last page forces the walk through all members, so a bad one behind a good
        // page is still reached.
        EXPECT_EQ(LocatePage(open.handle(), -1, &start, &last), c.answer) << c.name;
        // An answer of 0 means that the walk succeeded but met no page; `last` must then be 0.
        if (c.answer == 0) {
            EXPECT_EQ(last, 0) << c.name;
        }
    }
}

}  // namespace
