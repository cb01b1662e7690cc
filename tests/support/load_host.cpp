/*
 * Runs a load with the host itself as the callback context, which lets the static ReceiveStrip
 * find the object again and copy each strip into strips. Pixels joins those copies in the order
 * they came. Loads on one host accumulate: nothing clears strips in between.
 */
#include "tests/support/load_host.h"

#include "tests/support/load_request.h"

namespace test {

int32_t LoadHost::Load(const std::string& path, uint32_t pageNumber) {
    LoadRequest request =
        LoadRequestFor(path.c_str(), &bitmap, &LoadHost::ReceiveStrip, this, pageNumber);
    request.callbackExtra = &extraMarker_;
    return load(&request);
}

std::vector<uint8_t> LoadHost::Pixels() const {
    std::vector<uint8_t> pixels;
    for (const Strip& strip : strips)
        pixels.insert(pixels.end(), strip.bytes.begin(), strip.bytes.end());
    return pixels;
}

int32_t LoadHost::ReceiveStrip(void* context, HostBitmap* bitmap, uint8_t* strip, uint32_t flags,
                               int32_t firstRow, int32_t rowCount, void* extra) {
    auto* host = static_cast<LoadHost*>(context);
    if (bitmap != &host->bitmap || extra != &host->extraMarker_) host->argumentsAsGiven = false;
    const size_t bytes = size_t(rowCount) * size_t(host->stride_);
    host->strips.push_back({flags, firstRow, rowCount, std::vector<uint8_t>(strip, strip + bytes)});
    // Counted after the strip is stored, so stopAtCall 0 still records the first strip; -1 matches
    // no call.
    if (int32_t(host->strips.size()) - 1 == host->stopAtCall) return host->stopAnswer;
    return 1;
}

}  // namespace test
