// Refusals in words: for each thing that can be wrong with a file, a small file that has
// it, and the reason ilbm gives from the file's own chunk structure, with the module's
// result code after it; `info --chunks` for the people who repair such files.
#include <gtest/gtest.h>

#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"

namespace test {
namespace {

struct RefusalCase {
    const char* name;
    Bytes file;
    const char* reason;
    const char* code;
};

Bytes Body(const Bytes& data) { return Chunk("BODY", data); }

// A one-plane 16 × 1 page with a two-colour map, stored.
Bytes SoundChunks() {
    return Concat({BmhdChunk(Shape(16, 1, 1)), CmapChunk({0, 0xFFFFFF}), Body({0xAA, 0x55})});
}

Bytes FormOf(const char* type, const Bytes& contents) {
    return Concat({Text("FORM"), Be32(static_cast<uint32_t>(contents.size() + 4)), Text(type),
                   contents});
}

std::vector<RefusalCase> RefusalCases() {
    const Bytes sound = FormOf("ILBM", SoundChunks());
    // A FORM whose odd size counts a last byte with no pad byte after it.
    const Bytes oddWithoutPad = FormOf("ILBM", Concat({SoundChunks(), Text("X")}));
    Bytes cutInBody = sound;
    cutInBody.pop_back();
    // The CMAP says 8 bytes and holds 6, so the next header starts inside BODY's.
    const Bytes wrongCmapSize = FormOf(
        "ILBM", Concat({BmhdChunk(Shape(16, 1, 1)),
                        ChunkWithSize("CMAP", 8, {0, 0, 0, 0xFF, 0xFF, 0xFF}), Body({0xAA, 0x55})}));
    const std::vector<uint32_t> cmap = {0, 0xFFFFFF};
    const uint32_t ham = CAMG_HAM;
    Bytes shortBmhd = FormOf("ILBM", Concat({Chunk("BMHD", Bytes(10, 0)), Body({0, 0})}));
    // A LIST's page is judged with what its PROP gives it.
    const auto listOf = [](const Bytes& propChunks, const Bytes& page) {
        return Container("LIST", "ILBM", {Container("PROP", "ILBM", {propChunks}), page});
    };
    const Bytes bodyOnly = FormOf("ILBM", Body({0xAA, 0x55}));
    return {
        {"empty file", {}, "the file is empty", "(-7)"},
        {"five bytes", Text("FORM!"), "the file is only 5 bytes long, too short for an IFF container header", "(-7)"},
        {"a PNG named .iff", Text("\x89PNG\r\n\x1a\n0000000000000000"),
         "a PNG image, not an IFF ILBM file", "(-9)"},
        {"a text file", Text("hello, world\n"),
         "not an IFF file: it begins with hell, not FORM, CAT or LIST", "(-9)"},
        {"an empty LIST", Concat({Text("LIST"), Be32(4), Text("ILBM")}),
         "the LIST holds no member at all", "(-144)"},
        {"a sound", FormOf("8SVX", Chunk("VHDR", Bytes(20, 0))),
         "a FORM 8SVX (sampled sound), which this module does not read", "(-9)"},
        {"an unknown FORM type", FormOf("XYZW", {}), "a FORM XYZW, not a FORM ILBM picture", "(-9)"},
        {"cut in the container header", Concat({Text("FORM"), Be32(4), Text("IL")}),
         "the file ends after 10 bytes, inside the container header", "(-7)"},
        {"cut in the BODY", cutInBody,
         "the file ends early, at byte 63, inside the BODY chunk at byte 54 (1 of its 2 bytes are "
         "there); the FORM's size field asks for 64 bytes",
         "(-9)"},
        {"odd size, no pad byte", oddWithoutPad, "is odd and the pad byte after it is missing",
         "(-9)"},
        {"a wrong CMAP size", wrongCmapSize,
         "the chunk at byte 56 has no valid id (bytes 44 59 00 00): the size field of the CMAP "
         "chunk before it (8) is probably wrong",
         "(-9)"},
        {"no BMHD", FormOf("ILBM", Concat({CmapChunk(cmap), Body({0, 0})})),
         "the page has no BMHD chunk (bitmap header)", "(-7)"},
        {"a short BMHD", shortBmhd, "the BMHD chunk holds 10 bytes; it needs 20 bytes", "(-9)"},
        {"no BODY", FormOf("ILBM", Concat({BmhdChunk(Shape(16, 1, 1)), CmapChunk(cmap)})),
         "the page has no BODY chunk (no picture data)", "(-9)"},
        {"a palette file", FormOf("ILBM", Concat({BmhdChunk(Shape(0, 0, 0)), CmapChunk(cmap)})),
         "the page has no BODY chunk: it holds only a colour map (a palette file)", "(-9)"},
        {"16 planes", SimplePage(Shape(16, 1, 16), Bytes(32, 0)),
         "the page has 16 bit-planes, a depth this module does not read", "(-16)"},
        {"12 planes and a CMAP", SimplePage(Shape(16, 1, 12), Bytes(24, 0), &cmap),
         "the page has 12 bit-planes and a colour map, which this module does not read", "(-16)"},
        {"HAM with 12 planes", SimplePage(Shape(16, 1, 12), Bytes(24, 0), nullptr, &ham),
         "the page is HAM with 12 bit-planes; HAM has at most 8", "(-9)"},
        {"compression 3", SimplePage(Shape(16, 4, 1, 3), Bytes(8, 0), &cmap),
         "the BMHD's compression value 3 is unknown: only 0 (stored) and 1 (ByteRun1) are read",
         "(-9)"},
        {"a short stored BODY", SimplePage(Shape(16, 4, 1), Bytes(6, 0), &cmap),
         "the BODY holds 6 bytes, but 4 stored rows of 2 bytes need 8", "(-9)"},
        {"too wide", SimplePage(Shape(64001, 1, 1), Bytes(8002, 0), &cmap),
         "the picture is 64001 x 1 pixels; at most 64000 each way are read", "(-11)"},
        {"a CAT without ILBM pages", Cat({FormOf("8SVX", Chunk("VHDR", Bytes(20, 0)))}),
         "the CAT holds no FORM ILBM page", "(-144)"},
        {"a LIST page short of its PROP's rows",
         listOf(Concat({BmhdChunk(Shape(16, 4, 1)), CmapChunk(cmap)}), bodyOnly),
         "the BODY holds 2 bytes, but 4 stored rows of 2 bytes need 8", "(-9)"},
        {"a LIST whose PROP has a short BMHD", listOf(Chunk("BMHD", Bytes(10, 0)), bodyOnly),
         "the BMHD chunk holds 10 bytes; it needs 20 bytes", "(-9)"},
        {"a LIST whose PROP gives no BMHD", listOf(CmapChunk(cmap), bodyOnly),
         "the page has no BMHD chunk (bitmap header), and no PROP ILBM before it in the LIST "
         "gives one",
         "(-7)"},
    };
}

TEST(IlbmRefusals, EachFaultOfAFileIsNamedInWordsWithTheModulesCode) {
    TempDir dir;
    for (const RefusalCase& c : RefusalCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(std::string(c.name) + ".iff", c.file);
        const std::string out = dir.File(std::string(c.name) + ".png");
        const ProgramRun run = RunIlbm({"convert", path, out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(std::string(c.reason) + " " + c.code), std::string::npos) << run.err;
        EXPECT_FALSE(FileExists(out));
    }
}

// The ILBM module reads no LIST, and says so.
TEST(IlbmRefusals, TheExactReadingRefusesAList) {
    TempDir dir;
    const std::string path = dir.Write("list.iff", Concat({Text("LIST"), Be32(4), Text("ILBM")}));
    const ProgramRun run = RunIlbm({"convert", path, dir.File("list.png"), "--exact"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("a LIST container (pages sharing properties), which this module does "
                           "not read (-16)"),
              std::string::npos)
        << run.err;
}

TEST(IlbmRefusals, ABrokenPageOfACatIsNamedWhenThatPageIsAsked) {
    TempDir dir;
    const Bytes sound = FormOf("ILBM", SoundChunks());
    const Bytes broken = FormOf("ILBM", Concat({CmapChunk({0, 0xFFFFFF}), Body({0, 0})}));
    const std::string path = dir.Write("cat.iff", Cat({sound, broken}));
    EXPECT_EQ(RunIlbm({"convert", path, dir.File("one.png")}).exitCode, 0);
    const ProgramRun run = RunIlbm({"convert", path, dir.File("two.png"), "--page", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the page has no BMHD chunk (bitmap header) (-7)"), std::string::npos)
        << run.err;
    const ProgramRun pages = RunIlbm({"pages", path});
    EXPECT_EQ(pages.exitCode, 1);
    EXPECT_NE(pages.out.find("page 2: cannot be read: the page has no BMHD chunk"),
              std::string::npos)
        << pages.out;
}

TEST(IlbmChunks, ListsEveryChunkOfEveryMemberWithOffsetAndSize) {
    TempDir dir;
    Bytes cat = Cat({FormOf("ILBM", SoundChunks()), FormOf("ILBM", SoundChunks())});
    cat.insert(cat.end(), 3, 0x1A);
    const std::string path = dir.Write("cat.iff", cat);
    const ProgramRun text = RunIlbm({"info", path, "--chunks"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, path +
                            ": 143 bytes\n"
                            "    offset  chunk  size\n"
                            "         0  CAT  ILBM  132\n"
                            "        12    FORM ILBM  56\n"
                            "        24      BMHD  20\n"
                            "        52      CMAP  6\n"
                            "        66      BODY  2\n"
                            "        76    FORM ILBM  56\n"
                            "        88      BMHD  20\n"
                            "       116      CMAP  6\n"
                            "       130      BODY  2\n"
                            "3 bytes after the container\n");
    const ProgramRun json = RunIlbm({"info", path, "--chunks", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.out.find("\"length\": 143, \"bytesAfter\": 3, \"chunks\": [{\"id\": \"CAT \", "
                            "\"type\": \"ILBM\", \"offset\": 0, \"size\": 132"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"id\": \"BODY\", \"offset\": 130, \"size\": 2, \"cut\": false}"),
              std::string::npos)
        << json.out;
    Bytes cut = FormOf("ILBM", SoundChunks());
    cut.resize(cut.size() - 1);
    const ProgramRun marked = RunIlbm({"info", dir.Write("cut.iff", cut), "--chunks"});
    EXPECT_NE(marked.out.find("BODY  2  (cut: its end lies beyond the file or its container)"),
              std::string::npos)
        << marked.out;
}

}  // namespace
}  // namespace test
