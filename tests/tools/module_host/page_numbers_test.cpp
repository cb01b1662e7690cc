// Edits check their page number against the file, number pages as the reading module
// does, and leave alone files the tool reads only from a corrected copy, pointing to
// `ilbm salvage`.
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

// ILBM, PBM, ILBM, ILBM: the picture module's page 2 is the PBM, the exact module's the
// second ILBM.
std::vector<Bytes> MixedMembers() {
    const std::vector<uint32_t> colours{0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
    const auto ilbm = [&](uint32_t first, uint32_t second) {
        return Form({BmhdChunk(Shape(16, 1, 2)), CmapChunk(colours),
                     Chunk("BODY", PlanarRows({{first, second, 3, 0, first}}, 16, 2))});
    };
    const Bytes pbm = Container("FORM", "PBM ", {BmhdChunk(Shape(4, 1, 8)), CmapChunk(colours),
                                                 Chunk("BODY", Bytes{2, 1, 3, 0})});
    return {ilbm(1, 2), pbm, ilbm(2, 2), ilbm(3, 1)};
}

struct MixedEdit {
    const char* name;
    Args args;                 // after the command's name; "ALBUM" and "NEW" stand for the files
    std::vector<int> members;  // afterwards: the old members by index, -1 for the new picture
    int moved;                 // the position of a moved (saved again) member, or -1
};

const MixedEdit MIXED_EDITS[] = {
    {"delete", {"delete", "ALBUM", "2"}, {0, 2, 3}, -1},
    {"replace", {"convert", "NEW", "ALBUM", "--replace", "2"}, {0, -1, 2, 3}, -1},
    {"insert", {"convert", "NEW", "ALBUM", "--insert", "2"}, {0, -1, 1, 2, 3}, -1},
    {"replace after the PBM", {"convert", "NEW", "ALBUM", "--replace", "3"}, {0, 1, -1, 3}, -1},
    {"insert after the PBM", {"convert", "NEW", "ALBUM", "--insert", "3"}, {0, 1, -1, 2, 3}, -1},
    {"move", {"move", "ALBUM", "2", "3"}, {0, 2, 1, 3}, 2},
    {"move to the front", {"move", "ALBUM", "3", "1"}, {2, 0, 1, 3}, 0},
    {"exact delete", {"delete", "ALBUM", "2", "--exact"}, {0, 1, 3}, -1},
    {"exact replace", {"convert", "NEW", "ALBUM", "--replace", "2", "--exact"}, {0, 1, -1, 3}, -1},
    {"exact insert", {"convert", "NEW", "ALBUM", "--insert", "2", "--exact"}, {0, 1, -1, 2, 3}, -1},
    {"exact move", {"move", "ALBUM", "2", "3", "--exact"}, {0, 1, 3, 2}, 3},
};

// Page N is the same member for reading and editing through the module the command
// uses: the picture module counts the PBM page, the exact module only ILBM pages. Every
// member the edit does not touch keeps its bytes (the new page's pixel aspect lands in
// its own BMHD), and every page its pixels.
TEST_F(PageNumbers, EditsOfACatWithAPbmPageNumberPagesAsTheirModuleReadsThem) {
    const std::vector<Bytes> old = MixedMembers();
    std::vector<RgbPicture> oldPixels;
    const std::string original = dir_.Write("mixed.iff", Cat({old[0], old[1], old[2], old[3]}));
    for (int page = 1; page <= 4; ++page) oldPixels.push_back(Page(original, page));
    IndexedPicture tall = pictures_[2];
    tall.xPerUnit = 11;
    tall.yPerUnit = 10;
    WriteIndexedPng(Png(2), tall);
    const RgbPicture fresh = ToRgb(tall);
    constexpr size_t X_ASPECT_AT = 12 + 8 + 14;  // FORM header, BMHD header, field
    for (const MixedEdit& edit : MIXED_EDITS) {
        SCOPED_TRACE(edit.name);
        const std::string album = dir_.Write("album.iff", ReadWholeFile(original));
        Args args = edit.args;
        for (std::string& arg : args) {
            if (arg == "ALBUM") arg = album;
            if (arg == "NEW") arg = Png(2);
        }
        const ProgramRun run = RunIlbm(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<Bytes> now = CatMembers(ReadWholeFile(album));
        ASSERT_EQ(now.size(), edit.members.size());
        for (size_t i = 0; i < now.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const int was = edit.members[i];
            const RgbPicture& expected = was < 0 ? fresh : oldPixels[size_t(was)];
            EXPECT_TRUE(SamePixels(expected, Page(album, int(i) + 1)));
            if (was < 0) {
                ASSERT_GT(now[i].size(), X_ASPECT_AT + 1);
                EXPECT_EQ(Bytes(now[i].begin() + X_ASPECT_AT, now[i].begin() + X_ASPECT_AT + 2),
                          (Bytes{10, 11}));
            } else if (int(i) != edit.moved) {
                EXPECT_EQ(now[i], old[size_t(was)]);
            }
        }
    }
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

// A LIST is read page by page but never edited: each edit is refused and changes nothing.
TEST_F(PageNumbers, EditsOfAListAreRefusedAndChangeNothing) {
    const Bytes prop = Container("PROP", "ILBM", {BmhdChunk(Shape(16, 1, 1)),
                                                  CmapChunk({0x000000, 0xFFFFFF})});
    const std::string list =
        dir_.Write("list.iff", Container("LIST", "ILBM",
                                         {prop, Form({Chunk("BODY", Bytes{0xF0, 0x0F})}),
                                          Form({Chunk("BODY", Bytes{0x0F, 0xF0})})}));
    const Bytes before = ReadWholeFile(list);
    const RgbPicture second = Page(list, 2);
    ASSERT_EQ(second.width, 16u);
    for (const Args& args : {Args{"delete", list, "1"}, Args{"move", list, "1", "2"},
                             Args{"convert", Png(2), list, "--multi-page"},
                             Args{"convert", Png(2), list, "--insert", "1"},
                             Args{"convert", Png(2), list, "--replace", "2"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const ProgramRun run = RunIlbm(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("not a multi-page ILBM file (CAT)"), std::string::npos) << run.err;
        EXPECT_EQ(ReadWholeFile(list), before);
    }
    EXPECT_TRUE(SamePixels(second, Page(list, 2)));
}

}  // namespace
}  // namespace test
