// Writes the generated part of the seed corpora: small pages of every kind the
// reader takes, multi-page files with foreign members, files this module
// saves, edit operations over them, and compressed rows of several geometries.
// Usage: fuzz_seeds OUTPUT_FOLDER (makes read/, edit/ and rows/ in it).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_host.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/ilbm_builder.h"

namespace {

using test::Bytes;

struct PageRecipe {
    const char* name;
    uint16_t width;
    uint16_t height;
    uint8_t planes;
    uint8_t masking;
    bool compressed;
    int cmapEntries;  // -1: no CMAP
    int camg;         // -1: no CAMG
};

constexpr PageRecipe PAGES[] = {
    {"planes1-stored", 16, 4, 1, 0, false, 2, -1},
    {"planes2-odd-width", 33, 5, 2, 0, true, 4, -1},
    {"planes4-no-cmap", 40, 6, 4, 0, true, -1, -1},
    {"planes5-mask", 24, 4, 5, 1, true, 32, -1},
    {"planes8-cmap256", 24, 3, 8, 0, true, 256, -1},
    {"ham6", 20, 4, 6, 0, true, 16, 0x800},
    {"ham8-stored", 20, 4, 8, 0, false, 64, 0x800},
    {"ehb", 18, 3, 6, 0, true, 32, 0x80},
    {"rgb24", 8, 3, 24, 0, true, -1, -1},
    {"rgba32-stored", 5, 2, 32, 0, false, -1, -1},
    {"planes12", 7, 2, 12, 0, true, -1, -1},
    {"planes0", 16, 2, 0, 1, true, -1, -1},
    {"width0", 0, 3, 3, 0, true, 8, -1},
};

uint32_t PatternPixel(const PageRecipe& page, int x, int y) {
    const uint64_t mask = page.planes >= 32 ? 0xffffffffu : (1ull << page.planes) - 1;
    return uint32_t((uint64_t(x) * 7 + uint64_t(y) * 13 + uint64_t(x) * y) & mask);
}

Bytes Body(const PageRecipe& page) {
    const int rowPlanes = page.planes + page.masking;
    const size_t rowBytes = size_t(PlaneRowBytes(page.width)) * size_t(rowPlanes);
    Bytes body;
    for (int y = 0; y < page.height; ++y) {
        std::vector<uint32_t> pixels;
        for (int x = 0; x < page.width; ++x) pixels.push_back(PatternPixel(page, x, y));
        const Bytes row = test::PlanarRows({pixels}, page.width, rowPlanes);
        if (!page.compressed) {
            body.insert(body.end(), row.begin(), row.end());
            continue;
        }
        Bytes packed(ByteRun1Bound(rowBytes));
        packed.resize(EncodeByteRun1(row.data(), rowBytes, packed.data()));
        body.insert(body.end(), packed.begin(), packed.end());
    }
    return body;
}

Bytes Page(const PageRecipe& page) {
    test::Bmhd bmhd;
    bmhd.width = page.width;
    bmhd.height = page.height;
    bmhd.planes = page.planes;
    bmhd.masking = page.masking;
    bmhd.compression = page.compressed ? 1 : 0;
    std::vector<uint32_t> cmap;
    for (int i = 0; i < page.cmapEntries; ++i) cmap.push_back(uint32_t(i) * 0x0a1b2cu);
    const uint32_t camg = uint32_t(page.camg);
    return test::SimplePage(bmhd, Body(page), page.cmapEntries >= 0 ? &cmap : nullptr,
                            page.camg >= 0 ? &camg : nullptr);
}

// The pages in a "CAT ", as the writer of multi-page files lays them out.
Bytes CatOf(const std::vector<Bytes>& members) {
    Bytes body = test::Text("ILBM");
    for (const Bytes& member : members) body.insert(body.end(), member.begin(), member.end());
    return test::Concat({test::Text("CAT "), test::Be32(uint32_t(body.size())), body});
}

void Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    fuzz::WriteFile(folder + "/" + name, bytes);
}

std::vector<std::pair<std::string, Bytes>> MultiPageFiles(const std::string& scratch) {
    const Bytes ham6 = Page(PAGES[5]);
    const Bytes plain = Page(PAGES[1]);
    const Bytes rgb = Page(PAGES[8]);
    const Bytes junk = test::Chunk("JUNK", {1, 2, 3});
    const Bytes otherForm = test::Container("FORM", "8SVX", {test::Chunk("VHDR", Bytes(20, 0))});
    std::vector<std::pair<std::string, Bytes>> files = {
        {"cat3", CatOf({plain, ham6, rgb})},
        {"cat3-foreign-members", CatOf({plain, junk, ham6, otherForm, rgb})},
        {"cat1", CatOf({ham6})},
        {"cat-empty", CatOf({})},
        {"list-prop", test::Container("LIST", "ILBM",
                                      {test::Container("PROP", "ILBM",
                                                       {test::BmhdChunk(test::Shape(16, 2, 1)),
                                                        test::CmapChunk({0, 0xFFFFFF})}),
                                       test::Container("FORM", "ILBM",
                                                       {test::Chunk("BODY", {1, 2, 3, 4})}),
                                       plain})},
    };
    // Pages as this module saves them, one after another into one file.
    const std::string saved = scratch + "/saved-cat.iff";
    std::filesystem::remove(saved);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        fuzz::SaveImage(saved, {int32_t(seed * 20 % 60 + 4), 3, seed}, FORMAT_ILBM_CAT, 0, 0);
    }
    files.emplace_back("saved-cat3", fuzz::ReadFile(saved));
    return files;
}

// FORM DEEP pages for the picture target: stored RGB, ByteRun1 rows of RGBA
// elements in another order with a DLOC, TVDC rows with runs of its zero
// delta, and one in a CAT beside an ILBM page. between: the chunks before the DBOD.
Bytes DeepPage(uint16_t compression, const Bytes& elements, const Bytes& between,
               const Bytes& body) {
    const Bytes globals = test::Concat({test::Be16(3), test::Be16(2), test::Be16(compression),
                                        Bytes{1, 1}});
    return test::Container("FORM", "DEEP", {test::Chunk("DGBL", globals),
                                            test::Chunk("DPEL", elements), between,
                                            test::Chunk("DBOD", body)});
}

Bytes TvdcChunk() {
    Bytes deltas;
    for (int16_t delta : {0, 1, -1, 4, -4, 16, -16, 64, 0, 256, 300, -300, 127, -128, 2, -2}) {
        const Bytes be = test::Be16(uint16_t(delta));
        deltas.insert(deltas.end(), be.begin(), be.end());
    }
    return test::Chunk("TVDC", deltas);
}

std::vector<std::pair<std::string, Bytes>> DeepFiles() {
    const Bytes rgb{0, 0, 0, 3, 0, 1, 0, 8, 0, 2, 0, 8, 0, 3, 0, 8};
    const Bytes argb{0, 0, 0, 4, 0, 4, 0, 8, 0, 1, 0, 8, 0, 2, 0, 8, 0, 3, 0, 8};
    Bytes stored(18);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i * 29);
    const Bytes runs{0xF5, 0x80, 0x03, 1, 2, 3, 4, 0xF9, 9};
    const Bytes place = test::Concat({test::Be16(3), test::Be16(2), test::Be16(0), test::Be16(0)});
    // Each element of a 3-pixel row: nibbles, a 0 delta's count after it.
    const Bytes tvdcRows{0x12, 0x30, 0x01, 0x45, 0x60, 0x02, 0x9A, 0xB0,
                         0x00, 0x1F, 0x70, 0x1F, 0xCD, 0xE0, 0xF8, 0x10};
    const Bytes storedPage = DeepPage(0, rgb, {}, stored);
    return {
        {"deep-rgb-stored", storedPage},
        {"deep-argb-byterun1-dloc", DeepPage(1, argb, test::Chunk("DLOC", place), runs)},
        {"deep-argb-tvdc", DeepPage(5, argb, TvdcChunk(), tvdcRows)},
        {"cat-deep-and-ilbm", CatOf({storedPage, Page(PAGES[1])})},
    };
}

void WriteReadSeeds(const std::string& folder, const std::string& scratch) {
    for (const auto& [name, bytes] : DeepFiles()) Save(folder, name + ".iff", bytes);
    for (const PageRecipe& page : PAGES) Save(folder, std::string(page.name) + ".iff", Page(page));
    for (const auto& [name, bytes] : MultiPageFiles(scratch)) Save(folder, name + ".iff", bytes);
    const std::string single = scratch + "/saved.iff";
    fuzz::SaveImage(single, {40, 5, 9}, FORMAT_ILBM, 0, 0);
    Save(folder, "saved-single.iff", fuzz::ReadFile(single));
}

void WriteEditSeeds(const std::string& folder, const std::string& scratch) {
    // Operation byte (edit kind; 0x80 for a large page) and page byte, as the target reads them.
    static constexpr uint8_t OPERATIONS[][2] = {{0, 2}, {1, 0}, {2, 2}, {3, 3}, {4, 1},
                                                {0x82, 1}, {0x83, 2}, {0, 0xff}};
    int n = 0;
    for (const auto& [name, bytes] : MultiPageFiles(scratch)) {
        for (const auto& op : OPERATIONS) {
            Bytes seed = {op[0], op[1]};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            Save(folder, name + "-" + std::to_string(n++) + ".bin", seed);
        }
    }
}

void WriteRowSeeds(const std::string& folder) {
    struct RowGeometry {
        uint16_t width;
        uint8_t planes;
        uint8_t flags;  // 1: mask plane, 2: HAM, from bit 2 on: base colours
    };
    static constexpr RowGeometry GEOMETRIES[] = {
        {16, 1, 0}, {320, 5, 0}, {33, 6, 2 | (16 << 2)}, {100, 24, 0}, {64, 8, 1}, {17, 8, 2 | (63 << 2)}};
    for (const RowGeometry& g : GEOMETRIES) {
        const size_t rowBytes = size_t(PlaneRowBytes(g.width)) * (g.planes + (g.flags & 1));
        Bytes row(rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(i / 5 % 3 == 0 ? 0x55 : i * 31);
        Bytes seed = {uint8_t(g.width), uint8_t(g.width >> 8), g.planes, g.flags};
        Bytes packed(ByteRun1Bound(rowBytes));
        packed.resize(EncodeByteRun1(row.data(), rowBytes, packed.data()));
        seed.insert(seed.end(), packed.begin(), packed.end());
        Save(folder, "row-" + std::to_string(g.width) + "x" + std::to_string(g.planes) + ".bin", seed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    for (const char* sub : {"read", "edit", "rows"}) std::filesystem::create_directories(out + "/" + sub);
    const std::string scratch = fuzz::ScratchPath("");
    WriteReadSeeds(out + "/read", scratch);
    WriteEditSeeds(out + "/edit", scratch);
    WriteRowSeeds(out + "/rows");
    return 0;
}
