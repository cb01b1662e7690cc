// The kernel's file operations, exported as they are.
#include "host/kernel.h"
#include "host/kernel_core.h"

extern "C" {

// The fault variant defines these same five names, so a library links one set or the other.
int32_t KernelOpen(const char* fileName, int32_t flags, int32_t permission) {
    return kernel_core::FileOpen(fileName, flags, permission);
}

int32_t KernelClose(int32_t handle) { return kernel_core::FileClose(handle); }

int32_t KernelRead(int32_t handle, void* buffer, uint32_t count) {
    return kernel_core::FileRead(handle, buffer, count);
}

// A count of 0 is passed on too, and FileWrite then ends the file at the handle's position.
int32_t KernelWrite(int32_t handle, const void* buffer, uint32_t count) {
    return kernel_core::FileWrite(handle, buffer, count);
}

int32_t KernelSeek(int32_t handle, int32_t offset, int32_t origin) {
    return kernel_core::FileSeek(handle, offset, origin);
}

}  // extern "C"
