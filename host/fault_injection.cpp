// The armed fault and the call counters. This state exists only in the test kernel
// (libpxkernel_faults); the kernel proper keeps nothing but its table of handles.
#include "host/fault_injection.h"

#include <array>
#include <atomic>
#include <bit>

#include "host/kernel_faults.h"

namespace kernel_faults {
namespace {

// One counter for each bit of KERNEL_FAULT_ALL_OPERATIONS (0x1f, five bits). A new operation must
// enlarge both, or its calls go uncounted and are never struck.
constexpr size_t OPERATION_COUNT = 5;

struct FaultState {
    std::array<std::atomic<uint32_t>, OPERATION_COUNT> calls{};
    std::atomic<uint32_t> armedOperations{0};
    std::atomic<int32_t> armedKind{0};
    std::atomic<int64_t> callsToGo{0};  // the armed fault strikes the call that takes it to 0
    std::atomic<int64_t> burst{1};      // ... and the calls after it, burst in all
    std::atomic<uint32_t> fired{0};
};

// The position of the lowest set bit, so 0x08 gives 3. An operation of 0 gives 32, which
// NextInjection turns away before it indexes the counters.
size_t OperationIndex(uint32_t operation) { return size_t(std::countr_zero(operation)); }

// A short fault needs just one of read and write in its mask. Other bits may stand beside them,
// but their calls never qualify.
bool IsValidArming(uint32_t operations, uint32_t nth, int32_t kind) {
    const bool known = operations != 0 && (operations & ~KERNEL_FAULT_ALL_OPERATIONS) == 0;
    if (!known || nth == 0) return false;
    if (kind == KERNEL_FAULT_FAIL) return true;
    const bool transfers = (operations & (KERNEL_FAULT_READ | KERNEL_FAULT_WRITE)) != 0;
    return kind == KERNEL_FAULT_SHORT && transfers;
}

FaultState& State() {
    static FaultState state;
    return state;
}

}  // namespace

Injection NextInjection(uint32_t operation, bool canBeShort) {
    FaultState& state = State();
    const size_t index = OperationIndex(operation);
    if (index >= OPERATION_COUNT) return Injection::None;
    state.calls[index].fetch_add(1);
    if ((state.armedOperations.load() & operation) == 0) return Injection::None;
    const int32_t kind = state.armedKind.load();
    // Leaves before the countdown, so a call that cannot be cut short does not use up one of the
    // nth.
    if (kind == KERNEL_FAULT_SHORT && !canBeShort) return Injection::None;
    // Exactly the calls that take the count from 1 down to 1 - burst strike.
    const int64_t toGo = state.callsToGo.fetch_sub(1);
    const int64_t burst = state.burst.load();
    // With nth 3 and a burst of 2, successive calls see 3, 2, 1 and 0: the first two pass, the
    // last two strike.
    if (toGo > 1 || toGo <= 1 - burst) return Injection::None;
    // The last strike of the burst disarms. A call already past the mask check still counts down,
    // but sees a value too low to strike.
    if (toGo == 2 - burst) state.armedOperations.store(0);
    state.fired.fetch_add(1);
    return kind == KERNEL_FAULT_FAIL ? Injection::Fail : Injection::Short;
}

// Kind, countdown and burst keep their old values; they go unused while the mask is 0, and arming
// overwrites them.
void ResetFaults() {
    State().armedOperations.store(0);
    for (auto& count : State().calls) count.store(0);
    State().fired.store(0);
}

int32_t ArmFault(uint32_t operations, uint32_t nth, int32_t kind) {
    return ArmFaultBurst(operations, nth, kind, 1);
}

int32_t ArmFaultBurst(uint32_t operations, uint32_t nth, int32_t kind, uint32_t length) {
    // Disarming comes before the check, so refused arguments also remove an earlier fault.
    State().armedOperations.store(0);
    if (!IsValidArming(operations, nth, kind) || length == 0) return -1;
    State().burst.store(length);
    State().armedKind.store(kind);
    State().callsToGo.store(nth);
    // The mask goes last: a call that sees it also sees the kind, countdown and burst stored
    // above.
    State().armedOperations.store(operations);
    return 1;
}

uint32_t CountCalls(uint32_t operations) {
    uint32_t total = 0;
    // Mask bits beyond the five operations add nothing.
    for (size_t index = 0; index < OPERATION_COUNT; ++index) {
        if ((operations & (1u << index)) != 0) total += State().calls[index].load();
    }
    return total;
}

uint32_t FiredFaults() { return State().fired.load(); }

}  // namespace kernel_faults

extern "C" {

void KernelFaultsReset(void) { kernel_faults::ResetFaults(); }

int32_t KernelFaultsArm(uint32_t operations, uint32_t nth, int32_t kind) {
    return kernel_faults::ArmFault(operations, nth, kind);
}

int32_t KernelFaultsArmBurst(uint32_t operations, uint32_t nth, int32_t kind, uint32_t length) {
    return kernel_faults::ArmFaultBurst(operations, nth, kind, length);
}

uint32_t KernelFaultsCalls(uint32_t operations) { return kernel_faults::CountCalls(operations); }

uint32_t KernelFaultsFired(void) { return kernel_faults::FiredFaults(); }

}  // extern "C"
