// `ilbm salvage`: every intact page of a damaged file into a new multi-page file, the
// damaged file left as it is. The damage is what an edit stopped half-way leaves: an
// append whose container size was never patched, a tail half moved up for an insert or
// down for a delete (a page split in two by it is put back together); and what other
// writers leave: a container size 4 bytes short, bytes after a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t CAT_HEADER_BYTES = 12;
constexpr size_t MOVE_PIECE = 1024;

uint32_t BigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The pages of a well-formed multi-page file, each with its bytes.
std::vector<Bytes> PagesOf(const Bytes& album) {
    std::vector<Bytes> pages;
    for (size_t at = CAT_HEADER_BYTES; at + 8 <= album.size();) {
        const size_t length = 8 + BigEndian32(&album[at + 4]);
        pages.emplace_back(album.begin() + long(at), album.begin() + long(at + length));
        at += length + (length & 1);
    }
    return pages;
}

// The tail from offset from moved up by distance as the module moves it, backwards in
// pieces, stopped after pieces of them.
Bytes HalfMovedUp(Bytes bytes, size_t from, size_t distance, size_t pieces) {
    size_t end = bytes.size();
    bytes.resize(bytes.size() + distance, 0);
    size_t newEnd = bytes.size();
    for (size_t piece = 0; piece < pieces && end > from; ++piece) {
        const size_t count = std::min(end - from, MOVE_PIECE);
        end -= count;
        newEnd -= count;
        std::memmove(&bytes[newEnd], &bytes[end], count);
    }
    return bytes;
}

// Everything from offset from moved down to offset to as the module moves it, forwards in
// pieces, stopped after pieces of them (the file not yet cut short).
Bytes HalfMovedDown(Bytes bytes, size_t from, size_t to, size_t pieces) {
    for (size_t piece = 0; piece < pieces && from < bytes.size(); ++piece) {
        const size_t count = std::min(bytes.size() - from, MOVE_PIECE);
        std::memmove(&bytes[to], &bytes[from], count);
        from += count;
        to += count;
    }
    return bytes;
}

class Salvage : public testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(5);
        // The new page is the largest, so an insert's half-moved tail keeps each old page whole
        // somewhere.
        const uint32_t heights[] = {20, 24, 28, 40, 6};
        for (int i = 0; i < 5; ++i) {
            WriteSamplePng(Source(i), RandomSamples(32, heights[i], 3, 8, random));
        }
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Convert(Source(i), Album(), {"--multi-page"}));
        old_ = ReadWholeFile(Album());
        ASSERT_TRUE(Convert(Source(3), dir_.File("new.iff")));
        newPage_ = ReadWholeFile(dir_.File("new.iff"));
        ASSERT_TRUE(Convert(Source(4), dir_.File("small.iff")));
        smallPage_ = ReadWholeFile(dir_.File("small.iff"));
    }

    std::string Source(int index) const { return dir_.File("page" + std::to_string(index) + ".png"); }
    std::string Album() const { return dir_.File("album.iff"); }

    // Salvages damaged and answers the pages of the new file.
    std::vector<Bytes> Salvaged(const Bytes& damaged, ProgramRun* report = nullptr) {
        const std::string in = dir_.Write("damaged.iff", damaged);
        const std::string out = dir_.File("salvaged.iff");
        std::remove(out.c_str());
        const ProgramRun run = RunIlbm({"salvage", in, out});
        if (report != nullptr) *report = run;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadWholeFile(in), damaged) << "the damaged file is never changed";
        EXPECT_EQ(RunIlbm({"pages", out}).exitCode, 0);
        return PagesOf(ReadWholeFile(out));
    }

    static bool Holds(const std::vector<Bytes>& pages, const Bytes& page) {
        return std::find(pages.begin(), pages.end(), page) != pages.end();
    }

    TempDir dir_;
    Bytes old_;
    Bytes newPage_;
    Bytes smallPage_;  // shorter than every page of the album
};

TEST_F(Salvage, AnAppendStoppedBeforeItsSizeWasPatchedGivesEveryPage) {
    Bytes damaged = old_;
    damaged.insert(damaged.end(), newPage_.begin(), newPage_.end());
    ASSERT_NE(RunIlbm({"pages", dir_.Write("refused.iff", damaged)}).exitCode, 0);
    std::vector<Bytes> expected = PagesOf(old_);
    expected.push_back(newPage_);
    ProgramRun report;
    EXPECT_EQ(Salvaged(damaged, &report), expected);
    EXPECT_NE(report.out.find("kept page 4 (offset " + std::to_string(old_.size()) + ")"),
              std::string::npos)
        << report.out;
}

// A page moved by less than its own length can be left in two parts, which are put back
// together; the new page is once longer than every old page, once shorter.
TEST_F(Salvage, AnInsertStoppedAtAnyPieceOfItsMoveKeepsEveryPage) {
    const std::vector<Bytes> oldPages = PagesOf(old_);
    for (const Bytes* newPage : {&newPage_, &smallPage_}) {
        Bytes appended = old_;
        appended.insert(appended.end(), newPage->begin(), newPage->end());
        const size_t pieces = (appended.size() - CAT_HEADER_BYTES) / MOVE_PIECE + 1;
        for (size_t stop = 0; stop <= pieces; ++stop) {
            SCOPED_TRACE("new page of " + std::to_string(newPage->size()) + " bytes, stopped after " +
                         std::to_string(stop) + " pieces");
            const std::vector<Bytes> pages =
                Salvaged(HalfMovedUp(appended, CAT_HEADER_BYTES, newPage->size(), stop));
            for (const Bytes& page : oldPages) EXPECT_TRUE(Holds(pages, page));
            EXPECT_TRUE(Holds(pages, *newPage));
        }
    }
}

TEST_F(Salvage, ADeleteStoppedAtAnyPieceOfItsMoveKeepsEveryPageNotBeingRemoved) {
    const std::vector<Bytes> oldPages = PagesOf(old_);
    const size_t removed = oldPages[0].size();  // shorter than the pages that follow
    for (size_t stop = 0; stop <= old_.size() / MOVE_PIECE + 1; ++stop) {
        SCOPED_TRACE("stopped after " + std::to_string(stop) + " pieces");
        const std::vector<Bytes> pages =
            Salvaged(HalfMovedDown(old_, CAT_HEADER_BYTES + removed, CAT_HEADER_BYTES, stop));
        EXPECT_TRUE(Holds(pages, oldPages[1]));
        EXPECT_TRUE(Holds(pages, oldPages[2]));
    }
}

TEST_F(Salvage, SampleFilesOfOtherWritersGiveTheirPages) {
    SKIP_WITHOUT_SAMPLES();
    struct Case {
        const char* sample;
        size_t pages;
    };
    for (const Case& c : {Case{"cat-2pages-rgb24-catsize-short.iff", 2},
                          Case{"ham6-384x480-stored-trailing-garbage.iff", 1}}) {
        SCOPED_TRACE(c.sample);
        const Bytes sample = ReadWholeFile(SamplePath(c.sample));
        ASSERT_FALSE(sample.empty());
        ProgramRun report;
        const std::vector<Bytes> pages = Salvaged(sample, &report);
        EXPECT_EQ(pages.size(), c.pages);
        for (size_t page = 1; page <= c.pages; ++page) {
            EXPECT_TRUE(Convert(dir_.File("salvaged.iff"), dir_.File("page.png"),
                                {"--page", std::to_string(page)}));
        }
    }
}

// Pages of every picture type the module reads are kept, and a page of a LIST is kept
// with what its PROP gives it, so that it loads alone with the pixels and colours it had.
TEST_F(Salvage, PagesOfOtherPictureTypesAndOfAListAreKeptAsTheyLoaded) {
    const std::vector<uint32_t> colours{0x102030, 0xF0E0D0};
    const Bytes ilbm = Form({BmhdChunk(Shape(16, 1, 1)), CmapChunk(colours),
                             Chunk("BODY", Bytes{0xF0, 0x0F})});
    const Bytes pbm = Container("FORM", "PBM ", {BmhdChunk(Shape(4, 1, 8)), CmapChunk(colours),
                                                 Chunk("BODY", Bytes{1, 0, 0, 1})});
    const Bytes prop = Container("PROP", "ILBM", {BmhdChunk(Shape(16, 1, 1)), CmapChunk(colours)});
    const Bytes bare = Form({Chunk("BODY", Bytes{0xAA, 0x55})});
    const Bytes own = Form({BmhdChunk(Shape(8, 1, 1)), Chunk("BODY", Bytes{0x81, 0})});
    const auto cut = [](Bytes bytes) {
        bytes.resize(bytes.size() - 3);
        return bytes;
    };
    const struct Case {
        const char* name;
        Bytes intact;         // the file the pages are read from before the damage
        Bytes damaged;        // the same with its last page cut short
        size_t pages;         // kept
        const char* reported;  // in the report
    } cases[] = {
        {"a CAT with a PBM page", Cat({ilbm, pbm, ilbm}), cut(Cat({ilbm, pbm, ilbm})), 2,
         "kept page 2 (offset 76)"},
        {"a LIST", Container("LIST", "ILBM", {prop, bare, own, bare}),
         cut(Container("LIST", "ILBM", {prop, bare, own, bare})), 2,
         "kept page 1 (offset 66, with what the PROP at offset 12 gives it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string intact = dir_.Write("intact.iff", c.intact);
        ProgramRun report;
        const std::vector<Bytes> pages = Salvaged(c.damaged, &report);
        ASSERT_EQ(pages.size(), c.pages) << report.out;
        EXPECT_NE(report.out.find(c.reported), std::string::npos) << report.out;
        EXPECT_EQ(report.out.rfind("kept page 1 (", 0), 0u) << "the container and its PROP are kept";
        for (size_t page = 1; page <= c.pages; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            const std::string number = std::to_string(page);
            ASSERT_TRUE(Convert(intact, dir_.File("was.png"), {"--page", number}));
            ASSERT_TRUE(Convert(dir_.File("salvaged.iff"), dir_.File("is.png"), {"--page", number}));
            EXPECT_TRUE(SamePixels(ReadPng(dir_.File("was.png")), ReadPng(dir_.File("is.png"))));
        }
    }
}

// OUT's name may be as long as a name may be: the probe beside it has a name of its own.
TEST_F(Salvage, AnOutputNameOfTheLongestLengthIsWritten) {
    const std::string in = dir_.Write("damaged.iff", old_);
    const std::string out = dir_.File(std::string(255 - 4, 'n') + ".iff");
    const ProgramRun run = RunIlbm({"salvage", in, out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWholeFile(out), old_);
}

TEST_F(Salvage, AFileWithoutAnyIntactPageWritesNothingAndSaysSo) {
    Bytes damaged = old_;
    for (size_t at = 0; at + 4 <= damaged.size(); ++at) {
        if (std::memcmp(&damaged[at], "BODY", 4) == 0) damaged[at] = 'X';
    }
    const std::string in = dir_.Write("nothing.iff", damaged);
    const ProgramRun run = RunIlbm({"salvage", in, dir_.File("out.iff")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no intact page found"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("dropped: a damaged page at offset 12"), std::string::npos) << run.out;
    EXPECT_FALSE(FileExists(dir_.File("out.iff")));
    EXPECT_EQ(ReadWholeFile(in), damaged);
}

}  // namespace
}  // namespace test
