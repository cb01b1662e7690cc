// The ilbm command's surface: help, usage errors, failures in words, and no partial output.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/samples.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"

namespace test {
namespace {

using Args = std::vector<std::string>;

// Runs the ilbm command through RunIlbm and judges it by what a caller sees: exit code, standard
// output, standard error and the files left on disk. Tables of cases drive the larger tests, one
// of them for command lines answered with 2 and another for failures answered with 1. Where
// pictures are needed, a test makes them from a fixed seed or takes a sample, then passes their
// paths to the command. Messages are matched as parts of the output, so rewording the command's
// text means changing the tables here too.
struct CommandOptions {
    const char* command;
    std::vector<const char*> options;
};

// Every option of every command: its help names it and its parser takes it.
const CommandOptions COMMAND_OPTIONS[] = {
    {"info", {"--page", "--json", "--chunks", "--strict"}},
    {"pages", {"--json", "--strict"}},
    {"convert",
     {"--page", "--depth", "--multi-page", "--insert", "--replace", "--from", "--to",
      "--no-clobber", "--strict", "--all-pages", "-o", "-j"}},
    {"delete", {}},
    {"salvage", {}},
    {"join", {"--no-clobber", "--strict"}},
    {"split", {"--to", "--strict"}},
    {"move", {}},
};

TEST(IlbmHelp, MainHelpNamesEveryCommandTheModuleSearchAndTheExitCodes) {
    const ProgramRun run = RunIlbm({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const CommandOptions& command : COMMAND_OPTIONS) {
        // Two spaces before the name and one after it match an entry of the command list, as in "
        // info ", so the word turning up inside a sentence of the help is not enough.
        EXPECT_NE(run.out.find(std::string("  ") + command.command + " "), std::string::npos)
            << command.command;
    }
    for (const char* words : {"ILBM_MODULE", "../frame/", "Exit status: 0", "2 usage error"}) {
        EXPECT_NE(run.out.find(words), std::string::npos) << words;
    }
}

TEST(IlbmHelp, EachCommandHelpNamesItsOptionsAndTheParserTakesThem) {
    for (const CommandOptions& command : COMMAND_OPTIONS) {
        const ProgramRun help = RunIlbm({command.command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command.command;
        EXPECT_NE(help.out.find(std::string("Usage: ilbm ") + command.command), std::string::npos);
        for (const char* option : command.options) {
            EXPECT_NE(help.out.find(option), std::string::npos) << command.command << " " << option;
            // The file does not exist, so the run may well fail; what counts is that the parser
            // knew the option. The "1" is there as a value for options that need one, and for the
            // others it is just a further word. That is why the exit code is left unchecked.
            // Commands with an empty list get their help checked and nothing more.
            const ProgramRun use = RunIlbm({command.command, "no-such-file.iff", option, "1"});
            EXPECT_EQ(use.err.find("unknown option"), std::string::npos)
                << command.command << " " << option;
        }
    }
}

// A command line without the program's name, and words that must occur somewhere in standard
// error. Empty args stand for calling ilbm alone.
struct UsageCase {
    Args args;
    const char* message;
};

// The test creates none of the files it names. A file that cannot be opened is answered with 1, as
// the failure table further down shows, so a 2 here means the words themselves were refused,
// whatever is on the disk.
TEST(IlbmUsage, BadCommandLinesExitWith2AndSayWhy) {
    const UsageCase cases[] = {
        {{}, "Usage: ilbm COMMAND"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"info"}, "missing FILE"},
        {{"info", "a.iff", "--chunks", "--page", "2"}, "--chunks lists every page"},
        {{"info", "a.iff", "--page", "0"}, "--page must be a whole number from 1"},
        {{"info", "a.iff", "--page", "two"}, "not 'two'"},
        {{"info", "a.iff", "--page"}, "option --page needs a value"},
        {{"info", "a.iff", "--colour"}, "unknown option --colour"},
        {{"info", "a.iff", "--json", "--json"}, "given twice"},
        {{"pages"}, "missing FILE"},
        {{"delete", "a.iff"}, "missing FILE and page number N"},
        {{"delete", "a.iff", "0"}, "N must be a whole number from 1"},
        {{"convert", "a.png"}, "missing IN and OUT"},
        {{"convert", "a.png", "b.gif"}, "cannot tell the kind of b.gif"},
        {{"convert", "a.png", "b.ppm"}, "one side must be ILBM"},
        {{"convert", "a.iff", "b.lbm", "--all-pages"}, "--all-pages and -o FOLDER go together"},
        {{"convert", "a.iff", "--all-pages", "-o", "d"}, "give --to KIND for the pages' files"},
        {{"split", "a.iff"}, "missing ALBUM and DIR"},
        {{"move", "a.iff", "1", "x"}, "TO must be a whole number from 1"},
        {{"join", "a.iff", "-"}, "join reads files, not standard input"},
        {{"convert", "a.iff", "b.png", "--depth", "8"},
         "--depth does not apply to a conversion from ILBM"},
        {{"convert", "a.iff", "b.png", "--multi-page"}, "--multi-page does not apply"},
        {{"convert", "a.png", "b.iff", "--page", "2"},
         "--page does not apply to a conversion into ILBM"},
        {{"convert", "a.png", "b.iff", "--depth", "0"},
         "--depth must be a whole number from 1 to 24"},
        {{"convert", "a.png", "b.iff", "--depth", "12"}, "--depth must be 1 to 8 or 24"},
        {{"convert", "a.png", "b.iff", "--insert", "1", "--replace", "2"},
         "cannot be given together"},
        {{"convert", "a.png", "b.iff", "--replace", "-1"},
         "--replace must be a whole number from 0"},
        {{"convert", "a.iff", "-"}, "give --to KIND for standard output"},
        {{"convert", "a.iff", "b.out"}, "give --to KIND"},
        {{"convert", "a.iff", "b.png", "--to", "gif"}, "--to must be ilbm, png, ppm, pgm or pam"},
        {{"convert", "a.dat", "b.png", "--from", "jpeg"}, "--from must be ilbm, png"},
        {{"convert", "a.png", "b.iff", "--strict"}, "--strict does not apply to a conversion into"},
        {{"convert", "a.png", "b.iff", "--multi-page", "--no-clobber"},
         "--no-clobber does not go with adding pages"},
        {{"convert", "a.png", "-", "--to", "ilbm", "--multi-page"},
         "a page is added to a multi-page file, not to standard output"},
    };
    for (const UsageCase& usage : cases) {
        const ProgramRun run = RunIlbm(usage.args);
        std::string line;
        for (const std::string& arg : usage.args) line += arg + " ";
        EXPECT_EQ(run.exitCode, 2) << line;
        EXPECT_NE(run.err.find(usage.message), std::string::npos) << line << "\n" << run.err;
    }
}

// The same shape as UsageCase, but for command lines that are well formed and fail in the work
// itself. The number in brackets in some messages is the module's result code.
struct FailureCase {
    Args args;
    const char* message;
};

TEST(IlbmFailures, ExitWith1AndGiveTheResultCodeInWords) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    std::mt19937 random(7);
    const std::string single = dir.File("single.iff");
    const std::string cat = dir.File("one-page.iff");
    const std::string png = dir.File("small.png");
    WriteIndexedPng(png, RandomIndexed(5, 3, 2, random));
    ASSERT_EQ(RunIlbm({"convert", png, single}).exitCode, 0);
    // The same PNG as a file of the multi-page kind, holding one page. Together with the
    // single-image file it separates three refusals of delete: a file that is no CAT, the last
    // remaining page, and page 2, which is not there.
    ASSERT_EQ(RunIlbm({"convert", png, cat, "--multi-page"}).exitCode, 0);
    // Plain text under picture extensions, so that the content and not the name causes the
    // refusal. The pages case expects "begins with not ," because the first four bytes of "not a
    // picture" are "not " with its space.
    const std::string notPng = dir.Write("text.png", Bytes(Text("not a picture")));
    const std::string notIlbm = dir.Write("text.iff", Bytes(Text("not a picture")));
    const std::vector<uint32_t> cmap = {0, 0xffffff};
    // A page with a header and a palette but a size of 0 x 0, so it has no pixel data to give.
    const std::string empty = dir.Write("empty.iff", SimplePage(Bmhd{0, 0, 1, 0, 0}, {}, &cmap));
    // The rows run in this order on shared files. A delete that is refused must leave its file
    // alone, or later rows would meet a different page count.
    const FailureCase cases[] = {
        {{"info", dir.File("missing.iff")}, "cannot open the file"},
        {{"info", SamplePath("pbm-380x133-byterun1.iff"), "--exact"},
         "a FORM PBM (chunky DPaint picture), which this module does not read (-9)"},
        {{"info", SamplePath("bad-65535x65535.iff")}, "at most 64000 each way are read (-11)"},
        {{"info", SamplePath("bad-missing-bmhd.ilbm")}, "the page has no BMHD chunk"},
        {{"info", single, "--page", "2"}, "there is no page 2: the file has 1 page"},
        {{"pages", notPng}, "not an IFF file: it begins with not , not FORM, CAT or LIST (-9)"},
        {{"delete", single, "1"}, "not a multi-page ILBM file (CAT)"},
        {{"delete", cat, "1"}, "the only page of a file cannot be deleted (-311)"},
        {{"delete", cat, "2"}, "cannot delete page 2: the page does not exist (-310)"},
        {{"convert", SamplePath("planes4-320x200-atari-compression2.iff"), dir.File("a.png"),
          "--exact"},
         "cannot load page 1: the BMHD's compression value 2 (Atari ST vertical RLE) is unknown"},
        {{"convert", empty, dir.File("a.png")}, "is 0 x 0 pixels: only pages of 1 to 65535"},
        {{"convert", dir.File("missing.png"), dir.File("b.iff")}, "cannot open the file"},
        {{"convert", notPng, dir.File("b.iff")}, "cannot read the PNG"},
        {{"convert", png, notIlbm, "--multi-page"},
         "cannot add a page: not a multi-page ILBM file (CAT)"},
        {{"convert", SamplePath("rgb24-10x10-byterun1.iff"), dir.File("colour.pgm")},
         "PGM holds grey images only"},
        {{"info", single}, "cannot load the ILBM filter module"},
    };
    for (const FailureCase& failure : cases) {
        RunOptions options;
        // The row is recognised by its whole message, so the text here and in the table must stay
        // equal. If they differ, the row runs with the usual module, info succeeds on the good
        // file, and the expected exit code 1 does not come.
        if (std::string(failure.message) == "cannot load the ILBM filter module") {
            // Nothing creates this path, so loading the module has to fail.
            options.setVariables = {"ILBM_MODULE=" + dir.File("no-module.so")};
        }
        const ProgramRun run = RunIlbm(failure.args, options);
        std::string line;
        for (const std::string& arg : failure.args) line += arg + " ";
        EXPECT_EQ(run.exitCode, 1) << line;
        EXPECT_NE(run.err.find(failure.message), std::string::npos) << line << "\n" << run.err;
    }
}

TEST(IlbmFailures, JsonInfoOfARefusedFileGivesTheResultAndTheError) {
    SKIP_WITHOUT_SAMPLES();
    const ProgramRun run =
        RunIlbm({"info", SamplePath("acbm-320x200-3planes.acbm"), "--json", "--exact"});
    EXPECT_EQ(run.exitCode, 1);
    // With --json a refusal is also told on standard output, as fields a script can read, while
    // the exit code still reports the failure.
    EXPECT_NE(run.out.find("\"result\": -9"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"error\": "), std::string::npos) << run.out;
}

TEST(IlbmExample, TheShippedExampleConvertsToAPngOfItsPage) {
    TempDir dir;
    const std::string example = std::string(ILBM_EXAMPLES_DIR) + "/example.iff";
    ASSERT_GT(ReadWholeFile(example).size(), 0u);
    EXPECT_LT(ReadWholeFile(example).size(), 50u * 1024);
    const ProgramRun run = RunIlbm({"convert", example, dir.File("example.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    PngFacts facts;
    // ReadPng fills facts beside the pixels. The palette size is checked because width and height
    // alone would not show that the colours went out as a palette.
    const RgbPicture picture = ReadPng(dir.File("example.png"), &facts);
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);
    EXPECT_EQ(facts.paletteSize, 32);
}

TEST(IlbmModule, FoundInTheBuildTreeWithoutIlbmModule) {
    SKIP_WITHOUT_SAMPLES();
    RunOptions options;
    // Without the variable the command has nothing but its own search to find the module by.
    options.unsetVariables = {"ILBM_MODULE"};
    const ProgramRun run = RunIlbm({"info", SamplePath("rgb24-16x16-stored.iff")}, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The run of spaces belongs to the match, so a change to the column layout of info shows up
    // here.
    EXPECT_NE(run.out.find("width:           16"), std::string::npos) << run.out;
}

// A compressed 3-row page whose BODY holds only its first row: the load fails after row 0.
Bytes PageThatFailsAfterItsFirstRow() {
    // One plane of 16 pixels takes 2 bytes a row, so three rows need 6 bytes once unpacked. The
    // last field, 1, says the body is packed with ByteRun1.
    const Bmhd bmhd{16, 3, 1, 0, 1};
    const std::vector<uint32_t> cmap = {0x000000, 0xffffff};
    // In ByteRun1 a control byte of 1 means that 1 + 1 = 2 plain bytes follow. AA 55 therefore
    // fills row 0 exactly, and the body ends where row 1 should begin.
    return SimplePage(bmhd, Bytes{0x01, 0xAA, 0x55}, &cmap);
}

// A PNG whose data stops part way, so rows fail after the header was read.
std::string TruncatedPng(const TempDir& dir, std::mt19937& random) {
    const std::string whole = dir.File("whole.png");
    // Random samples hardly compress: 64 x 64 x 3 is 12288 bytes of noise, so half of the file
    // still reaches well past the header and stops inside the pixel data.
    WriteSamplePng(whole, RandomSamples(64, 64, 3, 8, random));
    Bytes bytes = ReadWholeFile(whole);
    bytes.resize(bytes.size() / 2);
    return dir.Write("truncated.png", bytes);
}

TEST(IlbmNoPartialOutput, FailedConversionsLeaveNoFileAndAnExistingOutputAsItWas) {
    // Inputs get a folder of their own, so that the listing of the output folder shows what the
    // conversion left and nothing else.
    TempDir inputs;
    std::mt19937 random(11);
    const std::string brokenIlbm = inputs.Write("broken.iff", PageThatFailsAfterItsFirstRow());
    const std::string truncatedPng = TruncatedPng(inputs, random);
    const std::string manyColours = inputs.File("many.png");
    // 1600 pixels of random 24-bit colour hold far more than the 16 colours that four planes can
    // number.
    WriteSamplePng(manyColours, RandomSamples(40, 40, 3, 8, random));
    // Wider than a page that is read back: no page of it is written.
    const std::string wide = inputs.File("wide.png");
    // 65000 still fits the 16-bit width of a BMHD but is above the 64000 that can be read, so the
    // limit on reading has to stop it.
    WriteSamplePng(wide, RandomSamples(65000, 2, 1, 8, random));
    struct Case {
        std::string in;
        std::string outName;
        Args options;
        const char* message;
        bool alsoOverExistingFile;  // an existing multi-page target is covered below
    };
    const Case cases[] = {
        {brokenIlbm, "out.png", {}, "cannot load page 1", true},
        {brokenIlbm, "out.ppm", {}, "cannot load page 1", true},
        {truncatedPng, "out.iff", {}, "cannot read the PNG", true},
        {truncatedPng, "out.iff", {"--multi-page"}, "cannot read the PNG", false},
        {manyColours,
         "out.iff",
         {"--depth", "4"},
         "more than 16 colours, and 4 planes hold at most 16",
         true},
        {wide, "out.iff", {}, "65000 x 2 pixels; an ILBM page is read with 1 to 64000", true},
        {wide, "out.iff", {"--multi-page"}, "65000 x 2 pixels", false},
    };
    for (const Case& c : cases) {
        for (const bool outputExists : {false, true}) {
            // The old contents are no CAT, which is by itself a reason to refuse adding a page.
            // Such a run could fail for that reason and hide the failure the case is about.
            if (outputExists && !c.alsoOverExistingFile) continue;
            TempDir out;
            const std::string path = out.File(c.outName);
            const Bytes before = Text("old contents");
            if (outputExists) WriteWholeFile(path, before);
            Args args = {"convert", c.in, path};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const ProgramRun run = RunIlbm(args);
            EXPECT_EQ(run.exitCode, 1) << c.in << " -> " << c.outName;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            // The whole listing is compared, so a temporary file left under another name fails the
            // test just as a partial output does.
            const std::vector<std::string> expected =
                outputExists ? std::vector<std::string>{c.outName} : std::vector<std::string>{};
            EXPECT_EQ(FolderEntries(out.path()), expected) << c.in << " -> " << c.outName;
            if (outputExists) {
                EXPECT_EQ(ReadWholeFile(path), before);
            }
        }
    }
}

TEST(IlbmNoPartialOutput, FailedPageEditLeavesTheMultiPageFileByteForByte) {
    TempDir dir;
    std::mt19937 random(5);
    const std::string png = dir.File("page.png");
    WriteIndexedPng(png, RandomIndexed(33, 7, 3, random));
    const std::string cat = dir.File("pages.iff");
    // The first run creates the file and the two after it add a page each, which gives the three
    // pages that the edits below count on.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RunIlbm({"convert", png, cat, "--multi-page"}).exitCode, 0);
    const Bytes before = ReadWholeFile(cat);
    const std::string truncated = TruncatedPng(dir, random);
    // Adding at the end, inserting and replacing are tried in turn with a PNG that breaks off
    // after its header, so the failure comes when the edit is already under way.
    for (const Args& placement :
         {Args{"--multi-page"}, Args{"--insert", "1"}, Args{"--replace", "2"}}) {
        Args args = {"convert", truncated, cat};
        args.insert(args.end(), placement.begin(), placement.end());
        EXPECT_EQ(RunIlbm(args).exitCode, 1) << placement[0];
        // The reference is taken once, before the loop, so damage done by one placement cannot
        // become the starting point of the next.
        EXPECT_EQ(ReadWholeFile(cat), before) << placement[0];
    }
    // The file has three pages, so 4 is the first number past its end.
    EXPECT_EQ(RunIlbm({"delete", cat, "4"}).exitCode, 1);
    EXPECT_EQ(ReadWholeFile(cat), before);
}

TEST(IlbmWarnings, DroppedAlphaAndReducedSamplesAreSaid) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    std::mt19937 random(3);
    struct Case {
        SamplePicture picture;
        const char* warning;
    };
    // The third number is the channel count and the fourth the bits of a sample: colour with
    // alpha, grey with alpha, and 16-bit colour without alpha. Both layouts with alpha must give
    // the same warning.
    const Case cases[] = {
        {RandomSamples(9, 4, 4, 8, random), "the alpha channel (transparency) is dropped"},
        {RandomSamples(9, 4, 2, 8, random), "the alpha channel (transparency) is dropped"},
        {RandomSamples(9, 4, 3, 16, random), "16-bit samples are reduced to 8 bits"},
    };
    for (const Case& c : cases) {
        const std::string png = dir.File("in.png");
        WriteSamplePng(png, c.picture);
        const ProgramRun run = RunIlbm({"convert", png, dir.File("out.iff")});
        // Losing alpha or precision is a warning and no failure: the command answers 0 and still
        // says what was lost.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    }
    // The other direction: here the ILBM page brings the alpha, and the output format has no place
    // for it.
    const ProgramRun rgba =
        RunIlbm({"convert", SamplePath("rgba32-256x256-stored-metadata.iff"), dir.File("x.ppm")});
    EXPECT_EQ(rgba.exitCode, 0);
    EXPECT_NE(rgba.err.find("PPM has no alpha channel; alpha is dropped"), std::string::npos)
        << rgba.err;
}

}  // namespace
}  // namespace test
