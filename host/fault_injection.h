// The decision, per call of a file operation, whether the armed fault strikes it.
#pragma once

#include <cstdint>

namespace kernel_faults {

enum class Injection { None, Fail, Short };

// Counts a call of one operation (a KERNEL_FAULT_ bit) and answers the fault it
// gets; canBeShort says whether the call moves bytes that a short transfer could cut.
Injection NextInjection(uint32_t operation, bool canBeShort);

// The controls behind kernel_faults.h.
void ResetFaults();
int32_t ArmFault(uint32_t operations, uint32_t nth, int32_t kind);
int32_t ArmFaultBurst(uint32_t operations, uint32_t nth, int32_t kind, uint32_t length);
uint32_t CountCalls(uint32_t operations);
uint32_t FiredFaults();

}  // namespace kernel_faults
