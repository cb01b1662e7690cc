/*
 * Loads pages through fltLoad and condenses what arrives into a PageDigest that tests can compare.
 * LoadDigest passes a DigestHost as the callback's context; ReceiveRows adds each strip to it and
 * decides when the load ends, and the palette is copied out and freed afterwards. KernelWork holds
 * no count of its own: making one resets the kernel's counters, so an earlier one starts again
 * from zero too.
 */
#include "tests/robustness/robustness_host.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "host/kernel.h"
#include "host/kernel_faults.h"
#include "tests/support/load_request.h"
#include "tests/support/temp_dir.h"

namespace test {

namespace {

struct DigestHost {
    int64_t stride;
    int32_t rowsWanted;
    PageDigest digest;
};

// FNV-1a, enough to tell rows apart.
uint64_t Mix(uint64_t hash, const uint8_t* bytes, int64_t count) {
    for (int64_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

int32_t ReceiveRows(void* context, HostBitmap*, uint8_t* strip, uint32_t, int32_t,
                    int32_t rowCount, void*) {
    auto& host = *static_cast<DigestHost*>(context);
    // strip must hold at least stride bytes here; a stride of 0 leaves firstRow empty.
    if (host.digest.rowsDelivered == 0) host.digest.firstRow.assign(strip, strip + host.stride);
    host.digest.rowsDelivered += rowCount;
    // The hash carries on from strip to strip, so it does not depend on how the rows are grouped.
    host.digest.rowsHash = Mix(host.digest.rowsHash, strip, host.stride * rowCount);
    // Rows are counted after the whole strip is taken, so a strip of several rows can pass
    // rowsWanted.
    return host.digest.rowsDelivered < host.rowsWanted ? 1 : 0;
}

std::vector<uint8_t> PaletteEntries(HostPalette palette) {
    if (palette == nullptr) return {};
    const uint32_t count = KernelPaletteSize(palette);
    std::vector<uint8_t> entries(size_t(count) * HOST_COLOR_ENTRY_BYTES);
    KernelGetPaletteEntries(palette, 0, count, entries.data());
    return entries;
}

}  // namespace

MemoryDir::MemoryDir() {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    path_ = test::MakeUniqueDir(base, "ilbm-robust-");
}

MemoryDir::~MemoryDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

KernelWork::KernelWork() { KernelFaultsReset(); }

uint64_t KernelWork::ReadsAndSeeks() const {
    return KernelFaultsCalls(KERNEL_FAULT_READ | KERNEL_FAULT_SEEK);
}


PageDigest LoadDigest(const std::string& path, uint32_t pageNumber, int64_t stride,
                      int32_t rowsWanted) {
    DigestHost host{stride, rowsWanted, {}};
    HostBitmap bitmap{};
    bitmap.structSize = int32_t(sizeof bitmap);
    LoadRequest request =
        test::LoadRequestFor(path.c_str(), &bitmap, ReceiveRows, &host, pageNumber);
    host.digest.answer = fltLoad(&request);
    // The entries are copied before the palette is freed; a null palette gives an empty vector.
    host.digest.palette = PaletteEntries(bitmap.palette);
    KernelFreePalette(bitmap.palette);
    return host.digest;
}

PageDigest DescribedLoadDigest(const std::string& path, uint32_t pageNumber) {
    HostFileInfo info{};
    const int32_t described = FltInfoOf(path, pageNumber, &info);
    if (described != 1) {
        PageDigest refused;
        refused.answer = described;
        return refused;
    }
    return LoadDigest(path, pageNumber, HostStride(info.bitsPerPixel, info.width));
}

}  // namespace test
