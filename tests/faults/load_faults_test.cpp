// fltLoad under kernel faults: whichever read or seek fails, a load answers 1
// only with exactly the page's pixels and palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kernel_faults.h"
#include "tests/support/load_host.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

// Two distinct 4-plane pages of different sizes, the second compressed.
Bytes TwoPageFile() {
    std::vector<std::vector<uint32_t>> first(3, std::vector<uint32_t>(16, 5));
    std::vector<std::vector<uint32_t>> second(5, std::vector<uint32_t>(20));
    for (size_t y = 0; y < second.size(); ++y)
        for (size_t x = 0; x < 20; ++x) second[y][x] = uint32_t((x + 3 * y) % 16);
    std::vector<uint32_t> cmap(16);
    for (uint32_t i = 0; i < 16; ++i) cmap[i] = i * 0x0A0B0Cu;
    test::Bmhd small{16, 3, 4, 0, 0};
    test::Bmhd large{20, 5, 4, 0, 0};
    const Bytes firstBody = test::PlanarRows(first, 16, 4);
    // Compressed as one literal group per 4-byte plane row.
    Bytes secondBody;
    const Bytes stored = test::PlanarRows(second, 20, 4);
    for (size_t i = 0; i < stored.size(); i += 4) {
        secondBody.push_back(3);
        secondBody.insert(secondBody.end(), stored.begin() + long(i), stored.begin() + long(i) + 4);
    }
    large.compression = 1;
    return test::Cat({test::SimplePage(small, firstBody, &cmap),
                      test::SimplePage(large, secondBody, &cmap)});
}

struct Loaded {
    int32_t answer;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

Loaded LoadPage(const std::string& path, uint32_t page, int32_t stride) {
    test::LoadHost host(stride);
    Loaded loaded{host.Load(path, page), host.Pixels(), {}};
    const HostPalette palette = host.Palette();
    const uint32_t entries = KernelPaletteSize(palette);
    loaded.palette.resize(size_t(entries) * 4);
    KernelGetPaletteEntries(palette, 0, entries, loaded.palette.data());
    return loaded;
}

TEST(LoadFaults, AFailedReadOrSeekNeverLoadsWrongPixels) {
    test::TempDir dir;
    const std::string path = dir.Write("pages.iff", TwoPageFile());
    const struct {
        uint32_t page;
        int32_t stride;
    } pages[] = {{1, 8}, {2, 12}};
    const struct {
        uint32_t operations;
        int32_t kind;
    } faults[] = {{KERNEL_FAULT_SEEK, KERNEL_FAULT_FAIL},
                  {KERNEL_FAULT_READ, KERNEL_FAULT_FAIL},
                  {KERNEL_FAULT_READ, KERNEL_FAULT_SHORT}};
    for (const auto& page : pages) {
        KernelFaultsReset();
        const Loaded good = LoadPage(path, page.page, page.stride);
        ASSERT_EQ(good.answer, 1);
        for (const auto& fault : faults) {
            KernelFaultsReset();
            LoadPage(path, page.page, page.stride);
            const uint32_t calls = KernelFaultsCalls(fault.operations);
            for (uint32_t nth = 1; nth <= calls; ++nth) {
                SCOPED_TRACE("page " + std::to_string(page.page) + ", operations " +
                             std::to_string(fault.operations) + ", call " + std::to_string(nth));
                KernelFaultsReset();
                ASSERT_EQ(KernelFaultsArm(fault.operations, nth, fault.kind), 1);
                const Loaded loaded = LoadPage(path, page.page, page.stride);
                const bool fired = KernelFaultsFired() > 0;
                KernelFaultsReset();
                if (loaded.answer == 1) {
                    EXPECT_EQ(loaded.pixels, good.pixels);
                    EXPECT_EQ(loaded.palette, good.palette);
                } else {
                    EXPECT_TRUE(fired);
                }
            }
        }
    }
}

}  // namespace
