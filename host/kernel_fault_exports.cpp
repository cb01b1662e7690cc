// The kernel's file operations with the armed fault of fault_injection.cpp applied.
#include "host/fault_injection.h"
#include "host/kernel.h"
#include "host/kernel_core.h"
#include "host/kernel_faults.h"

using kernel_faults::Injection;
using kernel_faults::NextInjection;

namespace {

// A short transfer moves half of what was asked.
uint32_t ShortCount(uint32_t count) { return count / 2; }

}  // namespace

extern "C" {

int32_t KernelOpen(const char* fileName, int32_t flags, int32_t permission) {
    if (NextInjection(KERNEL_FAULT_OPEN, false) == Injection::Fail) return -1;
    return kernel_core::FileOpen(fileName, flags, permission);
}

int32_t KernelClose(int32_t handle) {
    if (NextInjection(KERNEL_FAULT_CLOSE, false) == Injection::Fail) return -1;
    return kernel_core::FileClose(handle);
}

int32_t KernelRead(int32_t handle, void* buffer, uint32_t count) {
    switch (NextInjection(KERNEL_FAULT_READ, count > 0)) {
    case Injection::Fail: return -1;
    case Injection::Short:
        if (ShortCount(count) == 0) return 0;
        return kernel_core::FileRead(handle, buffer, ShortCount(count));
    case Injection::None: break;
    }
    return kernel_core::FileRead(handle, buffer, count);
}

int32_t KernelWrite(int32_t handle, const void* buffer, uint32_t count) {
    switch (NextInjection(KERNEL_FAULT_WRITE, count > 0)) {
    case Injection::Fail: return -1;
    case Injection::Short:
        // Never a write of 0 bytes here: that would end the file instead.
        if (ShortCount(count) == 0) return 0;
        return kernel_core::FileWrite(handle, buffer, ShortCount(count));
    case Injection::None: break;
    }
    return kernel_core::FileWrite(handle, buffer, count);
}

int32_t KernelSeek(int32_t handle, int32_t offset, int32_t origin) {
    if (NextInjection(KERNEL_FAULT_SEEK, false) == Injection::Fail) return -1;
    return kernel_core::FileSeek(handle, offset, origin);
}

}  // extern "C"
