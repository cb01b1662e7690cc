// Albums as people build them: ILBM pages into ILBM, a single-image file made the first
// page of an album, join, split and move; the pixels of every page compared before and
// after, failures that leave the album as it was, and each command stopped at its file
// changes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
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

using Args = std::vector<std::string>;
using Pictures = std::vector<RgbPicture>;

// The members of a CAT file, each with its header and pad byte, in file order.
std::vector<Bytes> Members(const Bytes& album) {
    std::vector<Bytes> members;
    for (size_t at = 12; at + 8 <= album.size();) {
        const uint32_t size = uint32_t{album[at + 4]} << 24 | uint32_t{album[at + 5]} << 16 |
                              uint32_t{album[at + 6]} << 8 | album[at + 7];
        const size_t end = std::min(album.size(), at + 8 + size + (size & 1));
        members.emplace_back(album.begin() + static_cast<std::ptrdiff_t>(at),
                             album.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return members;
}

mode_t ModeOf(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

class Albums : public testing::Test {
protected:
    // A picture of random colours of bits planes, as a PNG in the folder; answers its path.
    std::string Png(const std::string& name, uint32_t width, uint32_t height, int bits = 3) {
        const IndexedPicture picture = RandomIndexed(width, height, bits, random_);
        WriteIndexedPng(dir_.File(name), picture);
        return dir_.File(name);
    }

    // A multi-page file of count random pictures, made by appending; answers its path.
    std::string Album(const std::string& name, int count, uint32_t width = 12, uint32_t height = 5) {
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(Convert(Png("source.png", width, height), dir_.File(name), {"--multi-page"}));
        }
        return dir_.File(name);
    }

    // Page page of file as the module loads it.
    RgbPicture PageOf(const std::string& file, int page) {
        const std::string png = dir_.File("page-check.png");
        EXPECT_TRUE(Convert(file, png, {"--page", std::to_string(page)}));
        RgbPicture picture = ReadPng(png);
        std::remove(png.c_str());
        return picture;
    }

    // Every page of an ILBM file, or the one picture of a PNG or PPM.
    Pictures PagesOf(const std::string& file) {
        if (file.ends_with(".png")) return {ReadPng(file)};
        if (file.ends_with(".ppm")) return {ReadPnm(file)};
        Pictures pages;
        const long count = InfoField(file, "pageCount");
        for (int page = 1; page <= count; ++page) pages.push_back(PageOf(file, page));
        return pages;
    }

    testing::AssertionResult Holds(const std::string& file, const Pictures& expected) {
        const long count = InfoField(file, "pageCount");
        if (count != static_cast<long>(expected.size())) {
            return testing::AssertionFailure() << count << " pages, not " << expected.size();
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            testing::AssertionResult same = SamePixels(expected[i], PageOf(file, int(i) + 1));
            if (!same) return same << " (page " << i + 1 << ")";
        }
        return testing::AssertionSuccess();
    }

    std::set<std::string> Entries() const {
        const std::vector<std::string> names = FolderEntries(dir_.path());
        return {names.begin(), names.end()};
    }

    TempDir dir_;
    std::mt19937 random_{23};
};

struct SamplePage {
    const char* file;
    int page;
    long bitsPerPixel;  // of the page written
};

// HAM pages become 24 planes, extra half-brite 6 planes with its colours, others keep
// their planes; read as the Amiga displays them, a page with colours per line or a mask
// plane (delivered as RGBA) becomes 24 planes. CAMG modes and other chunks are not carried.
const SamplePage SAMPLE_PAGES[] = {
    {"ham6-256x256-byterun1.iff", 1, 24},       {"ham8-320x256-cmap226.iff", 1, 24},
    {"ham5-131x131-byterun1.iff", 1, 24},       {"ehb-320x400-lace-byterun1.iff", 1, 6},
    {"ehb-131x131-cmap32-pchg.iff", 1, 24},      {"planes1-48x32-nocmap-stored.iff", 1, 1},
    {"planes5-320x256-crng-byterun1.iff", 1, 5}, {"planes8-320x200-mask1-stencil.iff", 1, 24},
    {"planes8-131x131-nocmap-cmyk.iff", 1, 8},  {"rgb24-640x640-byterun1-large.iff", 1, 24},
    {"cat-2pages-rgb24-catsize-short.iff", 2, 24},
};

TEST_F(Albums, AnIlbmPageOfASampleBecomesAnIlbmFileWithItsPixels) {
    SKIP_WITHOUT_SAMPLES();
    for (const SamplePage& sample : SAMPLE_PAGES) {
        SCOPED_TRACE(sample.file);
        const std::string in = SamplePath(sample.file);
        const std::string out = dir_.File("out.iff");
        ASSERT_TRUE(Convert(in, out, {"--page", std::to_string(sample.page)}));
        EXPECT_EQ(InfoField(out, "bitsPerPixel"), sample.bitsPerPixel);
        EXPECT_EQ(InfoField(out, "format"), 111);
        EXPECT_TRUE(SamePixels(PageOf(in, sample.page), PageOf(out, 1)));
    }
}

TEST_F(Albums, EveryPageOfAnAlbumComesOutAsAFileAndGoesBackIn) {
    const std::string album = Album("album.iff", 3, 21, 7);
    const Pictures pages = PagesOf(album);
    for (int page = 1; page <= 3; ++page) {
        const std::string single = dir_.File("single.iff");
        ASSERT_TRUE(Convert(album, single, {"--page", std::to_string(page)}));
        EXPECT_TRUE(Holds(single, {pages[size_t(page) - 1]}));
        // And as a page of another album, at its front.
        ASSERT_TRUE(Convert(album, dir_.File("other.iff"), {"--page", std::to_string(page), "--insert", "1"}));
    }
    EXPECT_TRUE(Holds(dir_.File("other.iff"), {pages[2], pages[1], pages[0]}));
    // --depth applies as to any picture; a page beyond the last is refused in words.
    ASSERT_TRUE(Convert(album, dir_.File("deep.iff"), {"--depth", "24"}));
    EXPECT_EQ(InfoField(dir_.File("deep.iff"), "bitsPerPixel"), 24);
    EXPECT_TRUE(Holds(dir_.File("deep.iff"), {pages[0]}));
    const ProgramRun beyond = RunIlbm({"convert", album, dir_.File("x.iff"), "--page", "4"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("there is no page 4: the file has 3 pages"), std::string::npos)
        << beyond.err;
    EXPECT_FALSE(FileExists(dir_.File("x.iff")));
}

struct Placement {
    const char* name;
    Args options;
    const char* order;  // O the single image, N the new page
};

const Placement PLACEMENTS[] = {
    {"append", {"--multi-page"}, "ON"},
    {"insert 1", {"--insert", "1"}, "NO"},
    {"insert 2", {"--insert", "2"}, "ON"},
    {"replace 1", {"--replace", "1"}, "N"},
};

// The single image's bytes are page "O" of the album, whole, wherever it stands.
void ExpectSingleImageKept(const Bytes& single, const Bytes& album, const char* order) {
    const std::vector<Bytes> members = Members(album);
    ASSERT_EQ(members.size(), std::string(order).size());
    for (size_t i = 0; i < members.size(); ++i) {
        if (order[i] == 'O') {
            EXPECT_EQ(members[i], single) << "page " << i + 1;
        }
    }
}

TEST_F(Albums, APageAddedToASingleImageFileMakesItPageOneByteForByte) {
    std::vector<std::pair<std::string, Bytes>> singles;
    ASSERT_TRUE(Convert(Png("made.png", 13, 4), dir_.File("made.iff")));
    singles.push_back({"made here", ReadWholeFile(dir_.File("made.iff"))});
    if (MissingSamplesReason().empty()) {
        // CAMG, DPI and the rest stay as the other program wrote them.
        singles.push_back({"sample", ReadWholeFile(SamplePath("planes3-320x200-byterun1.iff"))});
    }
    const std::string single = dir_.File("single.iff");
    const std::string extra = Png("new.png", 9, 6);
    for (const auto& [origin, bytes] : singles) {
        for (const Placement& placement : PLACEMENTS) {
            SCOPED_TRACE(origin + ", " + placement.name);
            WriteWholeFile(single, bytes);
            ASSERT_EQ(chmod(single.c_str(), 0640), 0);
            const RgbPicture old = PageOf(single, 1);
            Args options = placement.options;
            ASSERT_TRUE(Convert(extra, single, options));
            Pictures expected;
            for (const char* c = placement.order; *c; ++c) expected.push_back(*c == 'O' ? old : ReadPng(extra));
            EXPECT_TRUE(Holds(single, expected));
            EXPECT_EQ(InfoField(single, "format"), 112);
            ExpectSingleImageKept(bytes, ReadWholeFile(single), placement.order);
            EXPECT_EQ(ModeOf(single), 0640u);
        }
    }
}

TEST_F(Albums, APlaceBeyondASingleImageIsRefusedAndTheFileKept) {
    ASSERT_EQ(mkfifo(dir_.File("pipe.iff").c_str(), 0600), 0);
    const ProgramRun fifo = RunIlbm({"convert", Png("a.png", 8, 3), dir_.File("pipe.iff"), "--multi-page"});
    EXPECT_EQ(fifo.exitCode, 1);
    EXPECT_NE(fifo.err.find("not a regular file"), std::string::npos) << fifo.err;
    std::remove(dir_.File("pipe.iff").c_str());
    ASSERT_TRUE(Convert(dir_.File("a.png"), dir_.File("single.iff")));
    const Bytes before = ReadWholeFile(dir_.File("single.iff"));
    const std::set<std::string> entries = Entries();
    const std::pair<Args, const char*> cases[] = {
        {{"--replace", "2"}, "has 1 page: --replace takes a page from 1 to 1, not 2"},
        {{"--insert", "3"}, "has 1 page: --insert takes a place from 1 to 2, not 3"},
    };
    for (const auto& [options, message] : cases) {
        Args args = {"convert", dir_.File("a.png"), dir_.File("single.iff")};
        args.insert(args.end(), options.begin(), options.end());
        const ProgramRun run = RunIlbm(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(ReadWholeFile(dir_.File("single.iff")), before);
        EXPECT_EQ(Entries(), entries);
    }
}

struct JoinCase {
    const char* name;
    std::vector<std::string> inputs;  // names in the folder, or "sample:" and a sample's name
};

TEST_F(Albums, JoinMakesOneAlbumOfEveryPageAndPictureInOrder) {
    Png("a.png", 10, 4);
    Png("b.png", 7, 9, 8);
    WritePnm(dir_.File("c.ppm"), "P6", RandomSamples(5, 5, 3, 8, random_));
    Album("two.iff", 2);
    ASSERT_TRUE(Convert(dir_.File("b.png"), dir_.File("one.iff")));
    std::vector<JoinCase> cases = {
        {"pictures", {"a.png", "b.png", "c.ppm"}},
        {"albums and pictures", {"two.iff", "a.png", "one.iff", "two.iff"}},
        {"one picture", {"c.ppm"}},
    };
    if (MissingSamplesReason().empty()) {
        cases.push_back({"samples", {"sample:ham6-256x256-byterun1.iff", "a.png",
                                     "sample:cat-2pages-rgb24-catsize-short.iff",
                                     "sample:ehb-320x400-lace-byterun1.iff"}});
    }
    for (const JoinCase& join : cases) {
        SCOPED_TRACE(join.name);
        Args args = {"join", dir_.File("joined.iff")};
        Pictures expected;
        for (const std::string& input : join.inputs) {
            const std::string path =
                input.starts_with("sample:") ? SamplePath(input.substr(7)) : dir_.File(input);
            args.push_back(path);
            for (const RgbPicture& page : PagesOf(path)) expected.push_back(page);
        }
        const ProgramRun run = RunIlbm(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, dir_.File("joined.iff") + ": " + std::to_string(expected.size()) +
                               (expected.size() == 1 ? " page\n" : " pages\n"));
        EXPECT_TRUE(Holds(dir_.File("joined.iff"), expected));
    }
}

TEST_F(Albums, JoinOntoItselfAppendsAndAFailedJoinLeavesTheAlbumAsItWas) {
    const std::string album = Album("album.iff", 2);
    Pictures expected = PagesOf(album);
    expected.push_back(ReadPng(Png("new.png", 6, 6)));
    ASSERT_EQ(chmod(album.c_str(), 0600), 0);
    ASSERT_EQ(RunIlbm({"join", album, album, dir_.File("new.png")}).exitCode, 0);
    EXPECT_TRUE(Holds(album, expected));
    EXPECT_EQ(ModeOf(album), 0600u);

    const Bytes before = ReadWholeFile(album);
    WriteWholeFile(dir_.File("notes.txt"), {'h', 'i', '\n'});
    WriteWholeFile(dir_.File("cut.iff"), Bytes(before.begin(), before.begin() + 60));
    const std::set<std::string> entries = Entries();
    struct Failing {
        Args args;
        int exitCode;
        const char* message;
    };
    const Failing failures[] = {
        {{"join", album, album, dir_.File("missing.png")}, 1, "missing.png"},
        {{"join", album, album, dir_.File("notes.txt")}, 1, "cannot tell its kind"},
        {{"join", album, dir_.File("new.png"), dir_.File("cut.iff")}, 1, "cut.iff"},
        {{"join", album, dir_.File("new.png"), "--no-clobber"}, 1, "--no-clobber keeps it"},
        {{"join", dir_.File("album.png"), dir_.File("new.png")}, 2, "is an ILBM file, not PNG"},
        {{"join", album}, 2, "missing OUT and IN"},
    };
    for (const Failing& failure : failures) {
        const ProgramRun run = RunIlbm(failure.args);
        EXPECT_EQ(run.exitCode, failure.exitCode) << failure.message;
        EXPECT_NE(run.err.find(failure.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadWholeFile(album), before);
        EXPECT_EQ(Entries(), entries);
    }
}

struct SplitCase {
    Args command;  // with ALBUM and DIR
    const char* extension;
};

const SplitCase SPLITS[] = {
    {{"split", "ALBUM", "DIR"}, ".png"},
    {{"split", "ALBUM", "DIR", "--to", "ppm"}, ".ppm"},
    {{"split", "ALBUM", "DIR", "--to", "ilbm"}, ".iff"},
    {{"convert", "ALBUM", "--all-pages", "-o", "DIR", "--to", "png"}, ".png"},
};

TEST_F(Albums, SplitWritesEveryPageToAFileThatListsInOrder) {
    const std::string album = Album("album.iff", 10, 6, 3);
    const Pictures pages = PagesOf(album);
    for (const SplitCase& split : SPLITS) {
        SCOPED_TRACE(split.command[0] + split.extension);
        const std::string folder = dir_.File("pages");
        Args args = split.command;
        std::replace(args.begin(), args.end(), std::string("ALBUM"), album);
        std::replace(args.begin(), args.end(), std::string("DIR"), folder);
        const ProgramRun run = RunIlbm(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> names = FolderEntries(folder);
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), pages.size());
        std::string listed;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string number = std::to_string(i + 1);
            if (number.size() < 2) number.insert(number.begin(), '0');
            EXPECT_EQ(names[i], "album-" + number + split.extension);
            const std::string file = folder + "/" + names[i];
            listed += file + "\n";
            const RgbPicture page = split.extension == std::string(".ppm") ? ReadPnm(file) : PagesOf(file)[0];
            EXPECT_TRUE(SamePixels(pages[i], page)) << names[i];
        }
        EXPECT_EQ(run.out, listed);
        std::filesystem::remove_all(folder);
    }
}

TEST_F(Albums, SplitTakesTheSamplesAndRefusesWhatItCannotRead) {
    SKIP_WITHOUT_SAMPLES();
    const std::string cat = SamplePath("cat-2pages-rgb24-catsize-short.iff");
    ASSERT_EQ(RunIlbm({"split", cat, dir_.File("cat")}).exitCode, 0);
    EXPECT_TRUE(SamePixels(PageOf(cat, 2), ReadPng(dir_.File("cat/cat-2pages-rgb24-catsize-short-2.png"))));
    const ProgramRun single = RunIlbm({"split", SamplePath("ham6-256x256-byterun1.iff"), dir_.File("one"), "--to", "ilbm"});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_TRUE(Holds(dir_.File("one/ham6-256x256-byterun1-1.iff"), PagesOf(SamplePath("ham6-256x256-byterun1.iff"))));
    const ProgramRun strict = RunIlbm({"split", cat, dir_.File("strict"), "--strict"});
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_NE(strict.err.find("--strict"), std::string::npos) << strict.err;
    const ProgramRun pbm =
        RunIlbm({"split", SamplePath("pbm-380x133-byterun1.iff"), dir_.File("pbm"), "--exact"});
    EXPECT_EQ(pbm.exitCode, 1);
    EXPECT_NE(pbm.err.find("FORM PBM"), std::string::npos) << pbm.err;
    EXPECT_EQ(RunIlbm({"split", cat, dir_.File("cat"), "--to", "gif"}).exitCode, 2);
}

struct MoveCase {
    int from;
    int to;
    std::vector<int> order;  // the old pages, by index, after the move
};

const MoveCase MOVES[] = {
    {1, 4, {1, 2, 3, 0}}, {4, 1, {3, 0, 1, 2}}, {2, 3, {0, 2, 1, 3}},
    {3, 2, {0, 2, 1, 3}}, {1, 2, {1, 0, 2, 3}}, {2, 2, {0, 1, 2, 3}},
};

// After the move every page holds its pixels in the new order, and every page but the
// moved one keeps its bytes.
void ExpectMoved(const std::vector<Bytes>& before, const Bytes& after, const MoveCase& move) {
    const std::vector<Bytes> members = Members(after);
    ASSERT_EQ(members.size(), before.size());
    for (size_t i = 0; i < members.size(); ++i) {
        if (move.order[i] != move.from - 1) {
            EXPECT_EQ(members[i], before[size_t(move.order[i])]) << "page " << i + 1;
        }
    }
}

TEST_F(Albums, MoveReordersAPageAndKeepsTheOthersByteForByte) {
    std::vector<std::string> albums = {Album("made.iff", 4, 11, 6)};
    if (MissingSamplesReason().empty()) {
        const std::string samples = dir_.File("samples.iff");
        ASSERT_EQ(RunIlbm({"join", samples, SamplePath("ham6-256x256-byterun1.iff"),
                           SamplePath("planes5-320x256-crng-byterun1.iff"),
                           SamplePath("ehb-320x400-lace-byterun1.iff"),
                           SamplePath("rgb24-10x10-byterun1.iff")}).exitCode, 0);
        albums.push_back(samples);
    }
    for (const std::string& album : albums) {
        const Bytes original = ReadWholeFile(album);
        const Pictures pages = PagesOf(album);
        for (const MoveCase& move : MOVES) {
            SCOPED_TRACE(album + ": " + std::to_string(move.from) + " to " + std::to_string(move.to));
            WriteWholeFile(album, original);
            const ProgramRun run = RunIlbm({"move", album, std::to_string(move.from), std::to_string(move.to)});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            Pictures expected;
            for (const int index : move.order) expected.push_back(pages[size_t(index)]);
            EXPECT_TRUE(Holds(album, expected));
            ExpectMoved(Members(original), ReadWholeFile(album), move);
        }
    }
}

TEST_F(Albums, AMoveThatCannotBeMadeIsRefusedAndTheFileKept) {
    const std::string album = Album("album.iff", 3);
    ASSERT_TRUE(Convert(Png("a.png", 4, 4), dir_.File("single.iff")));
    // Two 32-plane pages: the writer holds no alpha.
    const Bytes page = SimplePage(Shape(2, 1, 32), PlanarRows({{0x80112233u, 0xff445566u}}, 2, 32));
    WriteWholeFile(dir_.File("alpha.iff"), Cat({page, page}));
    struct Refused {
        Args args;
        int exitCode;
        const char* message;
    };
    const Refused refusals[] = {
        {{"move", album, "0", "1"}, 2, "FROM must be a whole number from 1"},
        {{"move", album, "1"}, 2, "missing ALBUM, FROM and TO"},
        {{"move", album, "1", "4"}, 1, "has 3 pages: FROM and TO take pages from 1 to 3, not 4"},
        {{"move", album, "9", "2"}, 1, "has 3 pages: FROM and TO take pages from 1 to 3, not 9"},
        {{"move", dir_.File("single.iff"), "1", "1"}, 1, "not a multi-page ILBM file (CAT)"},
        {{"move", dir_.File("alpha.iff"), "1", "2"}, 1, "page 1 has an alpha channel"},
        {{"move", dir_.File("missing.iff"), "1", "2"}, 1, "missing.iff"},
    };
    for (const Refused& refused : refusals) {
        const std::string target = refused.args[1];
        const Bytes before = FileExists(target) ? ReadWholeFile(target) : Bytes{};
        const std::set<std::string> entries = Entries();
        const ProgramRun run = RunIlbm(refused.args);
        EXPECT_EQ(run.exitCode, refused.exitCode) << refused.message;
        EXPECT_NE(run.err.find(refused.message), std::string::npos) << run.err;
        if (!before.empty()) {
            EXPECT_EQ(ReadWholeFile(target), before);
        }
        EXPECT_EQ(Entries(), entries);
    }
}

struct StoppedCommand {
    const char* name;
    Args args;  // with ALBUM, ONE (a single-image file) and DIR
};

const StoppedCommand STOPPED[] = {
    {"join", {"join", "ALBUM", "ALBUM", "ONE"}},
    {"move", {"move", "ALBUM", "1", "3"}},
    {"split", {"split", "ALBUM", "DIR", "--to", "ilbm"}},
};

class StoppedAlbum : public Albums {
protected:
    void SetUp() override {
        Album("album.iff", 3, 8, 3);
        ASSERT_TRUE(Convert(Png("one.png", 5, 2), dir_.File("one.iff")));
        std::filesystem::create_directory(dir_.File("tmp"));
        oldAlbum_ = ReadWholeFile(dir_.File("album.iff"));
        entries_ = Entries();
    }

    Args Arguments(Args args) const {
        for (std::string& word : args) {
            if (word == "ALBUM") word = dir_.File("album.iff");
            if (word == "ONE") word = dir_.File("one.iff");
            if (word == "PNG") word = dir_.File("one.png");
            if (word == "NEW") word = dir_.File("new.iff");
            if (word == "DIR") word = dir_.File("pages");
        }
        return args;
    }

    // Temporary files go to a folder of the test's own, to be seen.
    RunOptions Stopped(long call, int signal) const {
        RunOptions options = StoppedAt(call, signal);
        options.setVariables.push_back("TMPDIR=" + dir_.File("tmp"));
        return options;
    }

    // Whatever a killed command could not remove: its temporary files, and beside a new
    // file its temporary name (in a private folder for a new album).
    void RemoveLeftovers() const {
        for (const std::string& folder : {dir_.path(), dir_.File("pages")}) {
            if (!FileExists(folder)) continue;
            for (const std::string& name : FolderEntries(folder)) {
                if (name.starts_with(".album") && name.find(".partial-") != std::string::npos) {
                    std::filesystem::remove_all(folder + "/" + name);
                }
            }
        }
        for (const std::string& name : FolderEntries(dir_.File("tmp"))) {
            std::filesystem::remove(dir_.File("tmp/" + name));
        }
    }

    std::set<std::string> PageFilesThere() const {
        if (!FileExists(dir_.File("pages"))) return {};
        const std::vector<std::string> names = FolderEntries(dir_.File("pages"));
        return {names.begin(), names.end()};
    }

    // The page files a split of count pages writes.
    static std::set<std::string> PageFilesOf(size_t count) {
        std::set<std::string> names;
        for (size_t page = 1; page <= count; ++page) names.insert("album-" + std::to_string(page) + ".iff");
        return names;
    }

    // The names of the page files among the lines a command printed.
    std::set<std::string> Named(const std::string& out) const {
        std::set<std::string> names;
        const std::string folder = dir_.File("pages/");
        for (size_t at = 0; at < out.size();) {
            const size_t end = std::min(out.find('\n', at), out.size());
            const std::string line = out.substr(at, end - at);
            if (line.starts_with(folder)) names.insert(line.substr(folder.size()));
            at = end + 1;
        }
        return names;
    }

    // Each page file a stopped split left is the one the whole split writes.
    void ExpectCompletePages(const std::vector<Bytes>& whole) const {
        if (!FileExists(dir_.File("pages"))) return;
        for (const std::string& name : FolderEntries(dir_.File("pages"))) {
            const size_t page = size_t(name[6] - '1');
            const bool known = name.size() == std::string("album-1.iff").size() && page < whole.size();
            EXPECT_TRUE(known) << name;
            if (known) {
                EXPECT_EQ(ReadWholeFile(dir_.File("pages/" + name)), whole[page]) << name;
            }
        }
        std::filesystem::remove_all(dir_.File("pages"));
    }

    // The command run through from the old album: its file changes, the album it makes
    // and the page files it writes.
    long RunThrough(const StoppedCommand& command, Bytes& newAlbum, std::vector<Bytes>& pages) const {
        WriteWholeFile(dir_.File("album.iff"), oldAlbum_);
        const long changes = CountFileChanges(Arguments(command.args), dir_.File("count"));
        newAlbum = ReadWholeFile(dir_.File("album.iff"));
        for (int page = 1;; ++page) {
            const std::string file = dir_.File("pages/album-" + std::to_string(page) + ".iff");
            if (!FileExists(file)) break;
            pages.push_back(ReadWholeFile(file));
        }
        ExpectCompletePages(pages);
        return changes;
    }

    Bytes oldAlbum_;
    std::set<std::string> entries_;
};

// A stop by signal at a file change, or a disk full from there on (signal 0).
struct Stop {
    int signal;
    long point;
};

// SIGKILL at every file change, SIGINT and a full disk at points spread over them.
std::vector<Stop> StopsOver(long changes) {
    std::vector<Stop> stops;
    for (long point = 1; point <= changes; ++point) stops.push_back({SIGKILL, point});
    for (const long point : SpreadPoints(changes, 6)) stops.push_back({SIGINT, point});
    for (const long point : SpreadPoints(changes, 10)) stops.push_back({0, point});
    return stops;
}

TEST_F(StoppedAlbum, JoinMoveAndSplitStoppedOrOutOfDiskAtAnyFileChangeLeaveTheOldAlbumOrTheNew) {
    for (const StoppedCommand& command : STOPPED) {
        SCOPED_TRACE(command.name);
        Bytes newAlbum;
        std::vector<Bytes> pages;
        const long changes = RunThrough(command, newAlbum, pages);
        ASSERT_GT(changes, 4);
        for (const Stop& stop : StopsOver(changes)) {
            SCOPED_TRACE((stop.signal == 0 ? "disk full" : "signal " + std::to_string(stop.signal)) +
                         " at file change " + std::to_string(stop.point) + " of " +
                         std::to_string(changes));
            WriteWholeFile(dir_.File("album.iff"), oldAlbum_);
            RunOptions options = Stopped(stop.signal == 0 ? 0 : stop.point, stop.signal);
            if (stop.signal == 0) {
                options.setVariables.push_back("ILBM_DISK_FULL_AT_CALL=" + std::to_string(stop.point));
            }
            const ProgramRun run = RunIlbm(Arguments(command.args), options);
            if (stop.signal == SIGKILL) {
                EXPECT_EQ(run.exitCode, -1);
                RemoveLeftovers();
            } else if (stop.signal != 0) {
                EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 128 + stop.signal) << run.err;
            } else if (run.exitCode != 0) {
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_NE(run.err.find("no space left on device"), std::string::npos) << run.err;
            }
            if (stop.signal == SIGKILL && newAlbum != oldAlbum_) {
                // The next command plays back the journal a killed edit left.
                const ProgramRun check = RunIlbm({"pages", dir_.File("album.iff")});
                EXPECT_EQ(check.exitCode, 0) << check.err;
            }
            const Bytes after = ReadWholeFile(dir_.File("album.iff"));
            EXPECT_TRUE(after == oldAlbum_ || after == newAlbum);
            if (stop.signal != SIGKILL) {
                // 0 exactly when the new album stands; split: when every page file was
                // written, and else the files it named are the ones there.
                EXPECT_EQ(after, run.exitCode == 0 ? newAlbum : oldAlbum_);
                EXPECT_EQ(PageFilesThere(), run.exitCode == 0 ? PageFilesOf(pages.size()) : Named(run.out));
            }
            ExpectCompletePages(pages);
            EXPECT_EQ(Entries(), entries_);
            EXPECT_TRUE(FolderEntries(dir_.File("tmp")).empty());
        }
    }
}

// Commands whose output is made under a temporary name and renamed into place.
struct RenamingCommand {
    const char* name;
    Args args;                         // with ALBUM, ONE, PNG (one.png), NEW and DIR
    std::vector<std::string> outputs;  // in the test's folder
};

const RenamingCommand RENAMING[] = {
    {"picture into a new file", {"convert", "PNG", "NEW"}, {"new.iff"}},
    {"page over a picture", {"convert", "ALBUM", "PNG", "--page", "2"}, {"one.png"}},
    {"page over an ILBM file", {"convert", "ALBUM", "ONE", "--page", "3"}, {"one.iff"}},
    {"new album", {"convert", "PNG", "NEW", "--multi-page"}, {"new.iff"}},
    {"single image made page 2 of an album", {"convert", "PNG", "ONE", "--insert", "1"}, {"one.iff"}},
    {"join into a new file", {"join", "NEW", "ONE", "ALBUM"}, {"new.iff"}},
    {"join onto itself", {"join", "ALBUM", "ALBUM", "PNG"}, {"album.iff"}},
    {"split", {"split", "ALBUM", "DIR", "--to", "ilbm"},
     {"pages/album-1.iff", "pages/album-2.iff", "pages/album-3.iff"}},
    {"every page of two files", {"convert", "ONE", "ALBUM", "--all-pages", "-o", "DIR", "--to", "ppm"},
     {"pages/one-1.ppm", "pages/album-1.ppm", "pages/album-2.ppm", "pages/album-3.ppm"}},
};

class RenamedOutputs : public StoppedAlbum {
protected:
    // The folder's files as SetUp made them, put back before each run.
    void Restore() const {
        std::filesystem::remove_all(dir_.File("pages"));
        std::filesystem::remove(dir_.File("new.iff"));
        for (const std::string& name : Entries()) {
            if (name.find(".partial-") != std::string::npos) std::filesystem::remove_all(dir_.File(name));
        }
        for (const std::string& name : FolderEntries(dir_.File("tmp"))) std::filesystem::remove(dir_.File("tmp/" + name));
        for (const auto& [name, bytes] : made_) WriteWholeFile(dir_.File(name), bytes);
    }

    // Each output's bytes, or nothing for one that is not there.
    std::map<std::string, std::optional<Bytes>> Outputs(const RenamingCommand& command) const {
        std::map<std::string, std::optional<Bytes>> outputs;
        for (const std::string& name : command.outputs) {
            if (FileExists(dir_.File(name))) {
                outputs[name] = ReadWholeFile(dir_.File(name));
            } else {
                outputs[name] = std::nullopt;
            }
        }
        return outputs;
    }

    // Every file call, reads too, of the command run through.
    long CountCalls(const RenamingCommand& command) const {
        RunOptions options = Stopped(0, 0);
        options.setVariables.push_back("ILBM_COUNT_READS=1");
        options.setVariables.push_back("ILBM_STOP_COUNT_FILE=" + dir_.File("count"));
        EXPECT_EQ(RunIlbm(Arguments(command.args), options).exitCode, 0);
        const Bytes text = ReadWholeFile(dir_.File("count"));
        std::remove(dir_.File("count").c_str());
        return std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
    }

    // Nothing but the outputs is left beside them, and nothing in TMPDIR. (A temporary
    // file whose removal failed is left for the next command to take.)
    void ExpectNoStrayFile() const {
        for (const std::string& name : Entries()) {
            EXPECT_TRUE(entries_.contains(name) || name == "new.iff" || name == "pages") << name;
        }
        for (const std::string& name : PageFilesThere()) {
            EXPECT_FALSE(name.starts_with(".")) << name;
        }
        EXPECT_TRUE(FolderEntries(dir_.File("tmp")).empty());
    }

    void SetUp() override {
        StoppedAlbum::SetUp();
        for (const char* name : {"album.iff", "one.iff", "one.png"}) made_[name] = ReadWholeFile(dir_.File(name));
    }

    std::map<std::string, Bytes> made_;
};

// A signal or a failure at any file call: 0 exactly when the new file is in place; else
// 128 + the signal or 1, and the old file (or none) is there, and after a signal no
// temporary file. A split answers 0 exactly when every page file was written, and else
// the files it named are the new ones and the others are as they were. A folder that
// cannot be synced after the rename is reported, and the command answers 0.
TEST_F(RenamedOutputs, TheExitStatusAndTheOutputsAgreeWhicheverFileCallIsSignalledOrFails) {
    struct Injection {
        const char* name;
        const char* variable;
        int exitCode;  // when the new file does not stand
    };
    const Injection injections[] = {{"SIGINT", "ILBM_STOP_AT_CALL", 128 + SIGINT},
                                    {"EIO", "ILBM_FAIL_AT_CALL", 1}};
    for (const RenamingCommand& command : RENAMING) {
        SCOPED_TRACE(command.name);
        Restore();
        const auto old = Outputs(command);
        const long calls = CountCalls(command);
        const auto made = Outputs(command);
        bool warnedOfTheFolder = false;
        for (const Injection& injection : injections) {
            for (long call = 1; call <= calls; ++call) {
                SCOPED_TRACE(std::string(injection.name) + " at file call " + std::to_string(call) +
                             " of " + std::to_string(calls));
                Restore();
                RunOptions options = Stopped(0, SIGINT);
                options.setVariables.push_back("ILBM_COUNT_READS=1");
                options.setVariables.push_back(std::string(injection.variable) + "=" + std::to_string(call));
                const ProgramRun run = RunIlbm(Arguments(command.args), options);
                if (run.exitCode == 0) {
                    EXPECT_EQ(Outputs(command), made) << run.err;
                    warnedOfTheFolder |= run.err.find("a power cut could still undo it") != std::string::npos;
                } else {
                    EXPECT_EQ(run.exitCode, injection.exitCode) << run.err;
                    const std::set<std::string> named = Named(run.out);
                    for (const auto& [name, bytes] : Outputs(command)) {
                        const bool isNamed = name.starts_with("pages/") && named.contains(name.substr(6));
                        EXPECT_EQ(bytes, isNamed ? made.at(name) : old.at(name)) << name;
                    }
                }
                if (injection.exitCode != 1) ExpectNoStrayFile();
            }
        }
        EXPECT_TRUE(warnedOfTheFolder);
    }
}

}  // namespace
}  // namespace test
