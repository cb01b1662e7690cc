#include "tools/convert/progress.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace tool {

namespace {

// Below this many pixels a conversion is over before a progress line would help.
constexpr uint64_t LARGE_IMAGE_PIXELS = uint64_t{4096} * 4096;

// Set before a batch's threads start: their lines would run into each other.
std::atomic<bool> progressOff{false};

}  // namespace

void TurnProgressOff() { progressOff.store(true); }

Progress::Progress(const std::string& label, uint32_t width, uint32_t height)
    : label_(label),
      height_(height),
      shown_(!progressOff.load() && uint64_t{width} * height >= LARGE_IMAGE_PIXELS &&
             isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
    if (shown_ && lastPercent_ >= 0) std::fputc('\n', stderr);
}

void Progress::RowsDone(uint32_t rows) {
    if (!shown_ || height_ == 0) return;
    const int percent = static_cast<int>(uint64_t{rows} * 100 / height_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    std::fprintf(stderr, "\rilbm: %s: %3d%%", label_.c_str(), percent);
    std::fflush(stderr);
}

}  // namespace tool
