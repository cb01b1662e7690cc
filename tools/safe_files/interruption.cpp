#include "tools/safe_files/interruption.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace tool {

namespace {

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t SLOTS = 8;

enum SlotState : int { FREE, WRITING, LIVE };

// What the handler can read: it may run between any two instructions, on any thread.
// A slot is claimed by one thread at a time; its path is read only while it is LIVE.
// Path buffers are kept for reuse, not freed.
struct TemporarySlot {
    std::atomic<int> state{FREE};
    char* path = nullptr;
    size_t capacity = 0;
    bool isFolder = false;
};
static_assert(std::atomic<int>::is_always_lock_free);

TemporarySlot fixedSlots[SLOTS];
std::atomic<TemporarySlot*> slots{fixedSlots};
std::atomic<size_t> slotCount{SLOTS};
volatile sig_atomic_t deferDepth = 0;
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t heldUntilExit = 0;
// Threads between making a temporary file and registering it.
std::atomic<int> making{0};

void RemoveTemporaries() {
    TemporarySlot* const all = slots.load();
    const size_t count = slotCount.load();
    // Files first, so that a private folder is empty when its turn comes.
    for (const bool folders : {false, true}) {
        for (size_t i = 0; i < count; ++i) {
            TemporarySlot& slot = all[i];
            if (slot.state.load() != LIVE || slot.isFolder != folders) continue;
            if (folders) {
                rmdir(slot.path);
            } else {
                unlink(slot.path);
            }
        }
    }
}

// Writes path into a slot this thread has claimed; false when no memory is left for it.
bool FillSlot(TemporarySlot& slot, const std::string& path, bool isFolder) {
    if (slot.capacity <= path.size()) {
        char* bigger = static_cast<char*>(std::realloc(slot.path, path.size() + 1));
        if (bigger == nullptr) return false;
        slot.path = bigger;
        slot.capacity = path.size() + 1;
    }
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.isFolder = isFolder;
    return true;
}

extern "C" void OnSignal(int number) {
    if (pendingSignal == 0) pendingSignal = number;
    if (deferDepth > 0 || making.load() > 0) return;
    RemoveTemporaries();
    _exit(128 + number);
}

}  // namespace

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : HANDLED_SIGNALS) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : HANDLED_SIGNALS) sigaction(number, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

void ReserveTemporaries(size_t count) {
    if (count <= slotCount.load()) return;
    // Before the threads start: the fixed slots are empty or their files are gone then.
    auto* more = new TemporarySlot[count];
    slots.store(more);
    slotCount.store(count);
}

void RegisterTemporary(const std::string& path, bool isFolder) {
    TemporarySlot* const all = slots.load();
    const size_t count = slotCount.load();
    for (size_t i = 0; i < count; ++i) {
        int expected = FREE;
        if (!all[i].state.compare_exchange_strong(expected, WRITING)) continue;
        all[i].state.store(FillSlot(all[i], path, isFolder) ? LIVE : FREE);
        return;
    }
}

void ForgetTemporary(const std::string& path) {
    TemporarySlot* const all = slots.load();
    const size_t count = slotCount.load();
    for (size_t i = 0; i < count; ++i) {
        // Held while its path is compared, so no other thread rewrites it meanwhile.
        int expected = LIVE;
        if (!all[i].state.compare_exchange_strong(expected, WRITING)) continue;
        all[i].state.store(path == all[i].path ? FREE : LIVE);
    }
}

DeferSignals::DeferSignals() { deferDepth = deferDepth + 1; }
DeferSignals::~DeferSignals() { deferDepth = deferDepth - 1; }

void HoldSignalsUntilExit() {
    if (heldUntilExit != 0) return;
    heldUntilExit = 1;
    deferDepth = deferDepth + 1;
}

void EndHoldBeforeTheNextOutput() {
    if (heldUntilExit != 0) {
        heldUntilExit = 0;
        deferDepth = deferDepth - 1;
    }
    ExitIfSignalled();
}

MakingTemporary::MakingTemporary() { making.fetch_add(1); }

// The last to go acts on a signal that came meanwhile, its files registered by now.
MakingTemporary::~MakingTemporary() {
    if (making.fetch_sub(1) != 1 || pendingSignal == 0 || deferDepth > 0 || heldUntilExit != 0) return;
    RemoveTemporaries();
    _exit(128 + pendingSignal);
}

int PendingSignal() { return pendingSignal; }

void ExitIfSignalled() {
    if (pendingSignal == 0 || heldUntilExit != 0) return;
    RemoveTemporaries();
    _exit(128 + pendingSignal);
}

}  // namespace tool
