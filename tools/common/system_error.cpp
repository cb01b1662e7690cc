/*
 * Turns errno values and the kernel's error record into message text; the watch compares that
 * record before and after a module call.
 */
#include "tools/common/system_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/kernel.h"
#include "tools/common/result_text.h"

namespace tool {

std::string SystemWords(int error) {
    std::string words = std::strerror(error);
    if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

std::string SystemFailure(const std::string& what) { return what + ": " + SystemWords(errno); }

KernelErrorWatch::KernelErrorWatch() : before_(KernelLastError()) {}

std::string KernelErrorWatch::Cause(int32_t code) const {
    const int32_t now = KernelLastError();
    // Zero or an unchanged record shows no new file error, so the code's own meaning is used.
    if (now == 0 || now == before_) return ResultText(code);
    return SystemWords(now) + " (" + std::to_string(code) + ")";
}

}  // namespace tool
