// Causes in words: the system's error numbers, and the kernel's record of why a module
// call failed.
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// "no space left on device", "file too large", "permission denied", ...
std::string SystemWords(int error);
// what + ": " + the words for errno.
std::string SystemFailure(const std::string& what);

// Notes the kernel's last error before a module call, so that afterwards a failure can be
// put in the system's words when one of the module's file calls failed meanwhile.
class KernelErrorWatch {
public:
    KernelErrorWatch();
    // The cause of the module's answer code: the system's words when a kernel file call
    // failed during the call, else the code's meaning; the code follows in parentheses.
    std::string Cause(int32_t code) const;

private:
    int32_t before_;
};

}  // namespace tool
