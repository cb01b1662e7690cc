// Unix conventions: --version, - for standard input and output (the same bytes as
// files), --from/--to and sniffing, --no-clobber, several files for info and pages,
// pages --json, and JSON that stays valid UTF-8 whatever the file name's bytes.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// Checks how the command behaves among other Unix programs: redirected input and output, special
// files, several inputs, and JSON for scripts. Tests that convert build their pictures from a
// fixed seed in a temporary folder and assert these first conversions, since the later checks rest
// on them. RunOptions then connects standard input or output to a file or device, and RunIlbm
// gives back the exit code and texts. Results are compared with a plain file to file conversion or
// searched for telling parts, and where a refusal is expected the target is looked at again
// afterwards.
TEST(IlbmUnix, VersionPrintsTheNameAndVersion) {
    const ProgramRun run = RunIlbm({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("ilbm ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
}

// One conversion to be done in several ways. The extension tells the command the output kind when
// it writes a file, and pipeOptions tells it when there is no name to go by.
struct PipeCase {
    const char* name;
    std::string in;  // a file; its bytes are also fed to standard input
    const char* outExtension;
    Args pipeOptions;  // what the pipe needs to know (the file has extensions)
};

// Each conversion done file to file, then with - for input, output and both: every way
// gives the same bytes.
TEST(IlbmUnix, PipesInAndOutGiveTheSameBytesAsFiles) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    std::mt19937 random(41);
    WriteIndexedPng(dir.File("indexed.png"), RandomIndexed(37, 11, 5, random));
    WritePnm(dir.File("colour.ppm"), "P6", RandomSamples(29, 13, 3, 8, random));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("page.iff")));
    // The last two rows say ilbm and iff for the same kind. --to takes both words, and the
    // comparison with the .iff file shows that they mean the same output.
    const PipeCase cases[] = {
        {"ILBM to PNG", dir.File("page.iff"), ".png", {"--to", "png"}},
        {"ILBM to PPM", dir.File("page.iff"), ".ppm", {"--to", "ppm"}},
        {"the padded HAM6 sample to PNG", SamplePath("ham6-384x480-stored-trailing-garbage.iff"),
         ".png", {"--to", "png"}},
        {"PNG to ILBM", dir.File("indexed.png"), ".iff", {"--to", "ilbm"}},
        {"PPM to ILBM", dir.File("colour.ppm"), ".iff", {"--to", "iff"}},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string byFile = dir.File(std::string("by-file") + c.outExtension);
        ASSERT_TRUE(Convert(c.in, byFile));
        // The reference for all three ways below, which must reproduce it byte for byte.
        const Bytes expected = ReadWholeFile(byFile);
        struct Way {
            std::string in, out;
        };
        const std::string toFile = dir.File(std::string("from-pipe") + c.outExtension);
        for (const Way& way : {Way{"-", toFile}, Way{c.in, "-"}, Way{"-", "-"}}) {
            SCOPED_TRACE(way.in + " -> " + way.out);
            Args args = {"convert", way.in, way.out};
            // The options go along when the output is standard output, since a file's extension
            // already names its kind. No way passes --from, so with - as input the command has to
            // tell the kind from the bytes themselves.
            if (way.out == "-") args.insert(args.end(), c.pipeOptions.begin(), c.pipeOptions.end());
            RunOptions options;
            if (way.in == "-") options.stdinFile = c.in;
            const std::string captured = dir.File("captured");
            // Sending standard output to a file lets the binary result be read back with the same
            // call as an ordinary output file.
            if (way.out == "-") options.stdoutFile = captured;
            const ProgramRun run = RunIlbm(args, options);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(ReadWholeFile(way.out == "-" ? captured : toFile), expected);
        }
    }
}

// The rows go out on a second thread: a write that fails there still fails the command.
TEST(IlbmUnix, AFullStandardOutputFailsTheConversionInWords) {
    // On Linux /dev/full accepts being opened but fails each write as if the disk were full.
    // Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::mt19937 random(43);
    // 300 x 200 pixels make 180000 bytes of PPM rows, more than a usual output buffer would hold
    // back until the end.
    WriteIndexedPng(dir.File("indexed.png"), RandomIndexed(300, 200, 8, random));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("page.iff")));
    for (const char* kind : {"ppm", "pam", "png"}) {
        SCOPED_TRACE(kind);
        RunOptions options;
        options.stdoutFile = "/dev/full";
        const ProgramRun run = RunIlbm({"convert", dir.File("page.iff"), "-", "--to", kind}, options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("standard output: cannot write"), std::string::npos) << run.err;
    }
}

TEST(IlbmUnix, FromAndToOverrideExtensionsAndInfoReadsStandardInput) {
    TempDir dir;
    std::mt19937 random(42);
    WriteIndexedPng(dir.File("indexed.png"), RandomIndexed(8, 3, 2, random));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("page.iff")));
    // An extension that names no picture kind, so --from has to supply it. The output name out.bin
    // needs --to for the same reason.
    const std::string odd = dir.File("page.data");
    WriteWholeFile(odd, ReadWholeFile(dir.File("page.iff")));
    ASSERT_TRUE(Convert(odd, dir.File("out.bin"), {"--from", "ilbm", "--to", "png"}));
    // Reading the result as a PNG with the right width proves that --to decided the format and not
    // the name.
    EXPECT_EQ(ReadPng(dir.File("out.bin")).width, 8u);
    RunOptions options;
    options.stdinFile = dir.File("page.iff");
    const ProgramRun info = RunIlbm({"info", "-", "--json"}, options);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("{\"file\": \"standard input\""), std::string::npos) << info.out;
    EXPECT_EQ(InfoField(dir.File("page.iff"), "width"), 8);
}

TEST(IlbmUnix, NoClobberRefusesAnExistingOutputAndLeavesIt) {
    TempDir dir;
    std::mt19937 random(43);
    WriteIndexedPng(dir.File("indexed.png"), RandomIndexed(8, 3, 2, random));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("page.iff")));
    // One pair writes ILBM and the other PNG, so the option is tried for both directions of
    // conversion.
    for (const auto& [in, out] : {std::pair{dir.File("indexed.png"), dir.File("kept.iff")},
                                  std::pair{dir.File("page.iff"), dir.File("kept.png")}}) {
        SCOPED_TRACE(out);
        WriteWholeFile(out, Bytes(Text("precious")));
        // Counted after the existing output is in place, so an equal count later means that
        // nothing was added or removed.
        const size_t entries = FolderEntries(dir.path()).size();
        const ProgramRun run = RunIlbm({"convert", in, out, "--no-clobber"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("the file exists, and --no-clobber keeps it"), std::string::npos)
            << run.err;
        EXPECT_EQ(ReadWholeFile(out), Bytes(Text("precious")));
        EXPECT_EQ(FolderEntries(dir.path()).size(), entries) << "no temporary file is left";
        std::remove(out.c_str());
        // With the output gone the same command must succeed, which shows that the refusal came
        // from the existing file and not from the option itself.
        EXPECT_TRUE(Convert(in, out, {"--no-clobber"}));
    }
}

// A rename into place would put a plain file where a FIFO or a device was (as root,
// even /dev/null): each kind of output refuses such a name and leaves it as it is.
TEST(IlbmUnix, AFifoOrDeviceAsOutputIsRefusedAndKept) {
    TempDir dir;
    std::mt19937 random(47);
    WriteIndexedPng(dir.File("indexed.png"), RandomIndexed(8, 3, 2, random));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("page.iff")));
    // Nobody reads from this FIFO. A plain open for writing would wait for a reader, so the
    // refusal has to come before the output is opened that way.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> specials{fifo};
    const std::string device = dir.File("null");
    // Making a device node needs privileges. Where mknod fails, the test goes on with the FIFO
    // alone; on Linux the numbers 1 and 3 are the null device.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.push_back(device);
    for (const std::string& special : specials) {
        for (const Args& args : {Args{"convert", dir.File("page.iff"), special, "--to", "ppm"},
                                 Args{"convert", dir.File("indexed.png"), special, "--to", "ilbm"},
                                 Args{"convert", dir.File("page.iff"), special, "--to", "png"}}) {
            SCOPED_TRACE(special + " --to " + args.back());
            const ProgramRun run = RunIlbm(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find("is a device, FIFO or socket, not a file to replace"),
                      std::string::npos)
                << run.err;
            struct stat status {};
            // lstat looks at the name itself without following a link, so a replacement put in its
            // place is what gets examined.
            ASSERT_EQ(lstat(special.c_str(), &status), 0);
            EXPECT_FALSE(S_ISREG(status.st_mode)) << "replaced by a plain file";
        }
    }
}

TEST(IlbmUnix, InfoAndPagesTakeSeveralFilesAndGoOnPastAFailure) {
    TempDir dir;
    std::mt19937 random(44);
    WriteIndexedPng(dir.File("indexed.png"), RandomIndexed(8, 3, 2, random));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("a.iff")));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("cat.iff"), {"--multi-page"}));
    ASSERT_TRUE(Convert(dir.File("indexed.png"), dir.File("cat.iff"), {"--multi-page"}));
    const std::string missing = dir.File("missing.iff");
    // The missing file stands between two good ones, so the output for the last one proves that
    // the command went on after the failure. The exit code still has to be 1.
    const ProgramRun info = RunIlbm({"info", dir.File("a.iff"), missing, dir.File("cat.iff"), "--json"});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(info.err.find(missing + ": cannot open the file"), std::string::npos) << info.err;
    const std::string aLine = "{\"file\": " + std::string("\"") + dir.File("a.iff") + "\"";
    // Finding the text at position 0 means that the output starts with it. The next file's object
    // is searched with a newline in front, since each file has its own line.
    EXPECT_EQ(info.out.rfind(aLine, 0), 0u) << info.out;
    EXPECT_NE(info.out.find("\n{\"file\": \"" + dir.File("cat.iff") +
                            "\", \"module\": \"libiffpictures.so.0\", \"format\": 112"),
              std::string::npos)
        << info.out;
    const ProgramRun pages = RunIlbm({"pages", dir.File("a.iff"), dir.File("cat.iff"), "--json"});
    EXPECT_EQ(pages.exitCode, 0) << pages.err;
    EXPECT_NE(pages.out.find("\"formatName\": \"ILBM, single image (FORM)\", \"pageCount\": 1, "
                             "\"pages\": [{\"format\": 111"),
              std::string::npos)
        << pages.out;
    EXPECT_NE(pages.out.find("\"pageCount\": 2, \"pages\": [{"), std::string::npos) << pages.out;
    // The brackets close the page, the list and the object in turn, so page 2 must be the last one
    // listed and a newline must end the line.
    EXPECT_NE(pages.out.find("\"pageNumber\": 2, \"pageCount\": 2}]}\n"), std::string::npos)
        << pages.out;
}

// Whether text is well-formed UTF-8.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The leading bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes, and
        // 0xE9 >> 4 is 14, so three. A continuation byte in first place matches no pattern and
        // gives 0.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                                            : (lead >> 3) == 30                 ? 4
                                                                                : 0;
        // Refuses a byte that cannot start a character, and a sequence that the end of the text
        // cuts short.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            // Following bytes must look like 10xxxxxx. A raw Latin-1 "\xE9.i" fails here: E9
            // announces three bytes, but '.' is 0x2E, and 0x2E & 0xC0 is 0.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

TEST(IlbmUnix, JsonEscapesFileNameBytesThatAreNotUtf8) {
    TempDir dir;
    std::mt19937 random(45);
    WriteIndexedPng(dir.File("indexed.png"), RandomIndexed(8, 3, 2, random));
    struct NameCase {
        std::string name;
        std::string shown;
    };
    const NameCase names[] = {
        {"caf\xE9.iff", "caf\\u00e9.iff"},              // Latin-1
        {"caf\xC3\xA9.iff", "caf\xC3\xA9.iff"},         // UTF-8, kept as it is
        {"bad\xC3(\xF0\x9F.iff", "bad\\u00c3(\\u00f0\\u009f.iff"},  // broken sequences
        {"tab\there.iff", "tab\\u0009here.iff"},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.shown);
        const std::string path = dir.File(c.name);
        ASSERT_TRUE(Convert(dir.File("indexed.png"), path));
        // The three forms of output that print the file name as JSON, each of which has to escape
        // it alike.
        for (const Args& args : {Args{"info", path, "--json"}, Args{"pages", path, "--json"},
                                 Args{"info", path, "--chunks", "--json"}}) {
            const ProgramRun run = RunIlbm(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(IsUtf8(run.out)) << run.out;
            EXPECT_NE(run.out.find("\"file\": \"" + dir.path() + "/" + c.shown + "\""),
                      std::string::npos)
                << run.out;
        }
    }
}

}  // namespace
}  // namespace test
