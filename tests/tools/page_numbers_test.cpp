// Edits check their page number against the file, and leave alone files the tool reads
// only from a corrected copy, pointing to `ilbm salvage`.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

using Args = std::vector<std::string>;

class PageNumbers : public testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(61);
        for (int i = 0; i < 3; ++i) {
            pictures_.push_back(RandomIndexed(9 + i, 4, 3, random));
            WriteIndexedPng(Png(i), pictures_.back());
        }
        album_ = dir_.File("album.iff");
        ASSERT_TRUE(Convert(Png(0), album_, {"--multi-page"}));
        ASSERT_TRUE(Convert(Png(1), album_, {"--multi-page"}));
    }

    std::string Png(int i) const { return dir_.File("picture" + std::to_string(i) + ".png"); }

    RgbPicture Page(const std::string& file, int page) {
        const std::string out = dir_.File("page.png");
        if (!Convert(file, out, {"--page", std::to_string(page)})) return {};
        return ReadPng(out);
    }

    TempDir dir_;
    std::vector<IndexedPicture> pictures_;
    std::string album_;
};

TEST_F(PageNumbers, ReplaceAndInsertBeyondThePagesOrAtZeroAreRefusedAndChangeNothing) {
    const Bytes before = ReadWholeFile(album_);
    const struct {
        Args options;
        const char* message;
    } cases[] = {
        {{"--replace", "0"}, "album.iff has 2 pages: --replace takes a page from 1 to 2, not 0"},
        {{"--replace", "3"}, "album.iff has 2 pages: --replace takes a page from 1 to 2, not 3"},
        {{"--replace", "7"}, "--replace takes a page from 1 to 2, not 7"},
        {{"--insert", "0"}, "album.iff has 2 pages: --insert takes a place from 1 to 3, not 0"},
        {{"--insert", "4"}, "--insert takes a place from 1 to 3, not 4"},
        {{"--insert", "9"}, "--insert takes a place from 1 to 3, not 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        Args args = {"convert", Png(2), album_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunIlbm(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadWholeFile(album_), before);
    }
}

TEST_F(PageNumbers, InsertOnePastTheLastPageAppendsAndReplaceOfTheLastReplacesIt) {
    ASSERT_TRUE(Convert(Png(2), album_, {"--insert", "3"}));
    EXPECT_EQ(InfoField(album_, "pageCount"), 3);
    EXPECT_TRUE(SamePixels(ToRgb(pictures_[2]), Page(album_, 3)));
    ASSERT_TRUE(Convert(Png(0), album_, {"--replace", "3"}));
    EXPECT_EQ(InfoField(album_, "pageCount"), 3);
    EXPECT_TRUE(SamePixels(ToRgb(pictures_[0]), Page(album_, 3)));
    EXPECT_TRUE(SamePixels(ToRgb(pictures_[1]), Page(album_, 2)));
}

TEST_F(PageNumbers, AMissingFileHasNoPageToReplaceAndTakesAnInsertAtOneOnly) {
    const std::string fresh = dir_.File("fresh.iff");
    const ProgramRun replace = RunIlbm({"convert", Png(0), fresh, "--replace", "1"});
    EXPECT_EQ(replace.exitCode, 1);
    EXPECT_NE(replace.err.find("fresh.iff does not exist yet: there is no page 1 to replace"),
              std::string::npos)
        << replace.err;
    const ProgramRun insert = RunIlbm({"convert", Png(0), fresh, "--insert", "2"});
    EXPECT_EQ(insert.exitCode, 1);
    EXPECT_NE(insert.err.find("--insert takes a place from 1 to 1, not 2"), std::string::npos);
    EXPECT_FALSE(FileExists(fresh));
    ASSERT_TRUE(Convert(Png(0), fresh, {"--insert", "1"}));
    EXPECT_EQ(InfoField(fresh, "pageCount"), 1);
}

// Files read from a corrected copy are not edited: the edit would keep what is wrong.
TEST_F(PageNumbers, EditsRefuseAFileWhoseSizeDisagreesAndPointToSalvage) {
    SKIP_WITHOUT_SAMPLES();
    Bytes padded = ReadWholeFile(album_);
    padded.insert(padded.end(), 40, 0x1A);
    Bytes appendUnfinished = ReadWholeFile(album_);
    const Bytes extra = ReadWholeFile(album_);
    appendUnfinished.insert(appendUnfinished.end(), extra.begin() + 12, extra.end());
    const struct {
        const char* name;
        std::string file;
        const char* reason;
    } damaged[] = {
        {"short CAT size", dir_.Write("short.iff", ReadWholeFile(SamplePath("cat-2pages-rgb24-catsize-short.iff"))),
         "the CAT's size field (98384) is 4 bytes short of its pages"},
        {"padding after the CAT", dir_.Write("padded.iff", padded), "40 bytes follow the pages"},
        {"a page after the CAT", dir_.Write("unfinished.iff", appendUnfinished),
         "a FORM chunk follows the CAT at byte"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        const Bytes before = ReadWholeFile(d.file);
        for (const Args& args : {Args{"delete", d.file, "1"}, Args{"convert", Png(2), d.file, "--multi-page"},
                                 Args{"convert", Png(2), d.file, "--insert", "1"},
                                 Args{"convert", Png(2), d.file, "--replace", "1"}}) {
            SCOPED_TRACE(args[0] + " " + args.back());
            const ProgramRun run = RunIlbm(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(d.reason), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("it is not edited as it is: run 'ilbm salvage " + d.file + " NEW.iff'"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(ReadWholeFile(d.file), before);
        }
        const std::string mended = dir_.File(std::string(d.name) + " mended.iff");
        ASSERT_EQ(RunIlbm({"salvage", d.file, mended}).exitCode, 0);
        EXPECT_TRUE(Convert(Png(2), mended, {"--multi-page"}));
    }
    const ProgramRun pages = RunIlbm({"pages", dir_.File("unfinished.iff")});
    EXPECT_EQ(pages.exitCode, 1) << "a page left outside the CAT is not dropped as padding";
}

}  // namespace
}  // namespace test
