// Fault injection into the file operations of the test kernel (libpxkernel_faults),
// which exports the same Kernel* functions as libpxkernel plus these controls.
// A test arms one fault, runs the code under test and checks what it left behind.
#pragma once

#include <cstdint>

#include "host/kernel.h"

// Operations, as a bit mask.
inline constexpr uint32_t KERNEL_FAULT_READ = 0x01;
inline constexpr uint32_t KERNEL_FAULT_WRITE = 0x02;
inline constexpr uint32_t KERNEL_FAULT_SEEK = 0x04;
inline constexpr uint32_t KERNEL_FAULT_OPEN = 0x08;
inline constexpr uint32_t KERNEL_FAULT_CLOSE = 0x10;
inline constexpr uint32_t KERNEL_FAULT_ALL_OPERATIONS = 0x1f;

// Kinds of fault.
// The call answers -1 and does nothing.
inline constexpr int32_t KERNEL_FAULT_FAIL = 1;
// A read or write of n > 0 bytes moves only n / 2 of them and answers that count
// (so 0 for n = 1, without touching the file). Zero-length writes, which end the
// file, are not its targets, and nor are the other operations.
inline constexpr int32_t KERNEL_FAULT_SHORT = 2;

extern "C" {

// No fault armed; every call counter and the fired count back to 0.
PXKERNEL_API void KernelFaultsReset(void);

// Arms one fault: the nth call from now on (1 = the next) of any operation in
// the mask that the kind can target gets it; later calls run normally. Replaces
// a fault still armed. Answers 1, or -1 (nothing armed) for an empty or unknown
// mask, nth 0, an unknown kind, or SHORT without read or write in the mask.
PXKERNEL_API int32_t KernelFaultsArm(uint32_t operations, uint32_t nth, int32_t kind);

// As KernelFaultsArm, but the nth call and the length - 1 eligible calls after it
// all get the fault: a fault that outlasts any retry. length 0 answers -1.
PXKERNEL_API int32_t KernelFaultsArmBurst(uint32_t operations, uint32_t nth, int32_t kind,
                                          uint32_t length);

// Calls of the operations in the mask since the last reset, faulted or not.
PXKERNEL_API uint32_t KernelFaultsCalls(uint32_t operations);

// Faults injected since the last reset.
PXKERNEL_API uint32_t KernelFaultsFired(void);

}  // extern "C"
