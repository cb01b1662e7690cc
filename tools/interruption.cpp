#include "tools/interruption.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tool {

namespace {

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t SLOTS = 8;
constexpr size_t PATH_BYTES = 4096;

// Plain storage the handler can read: it may run between any two instructions.
struct TemporarySlot {
    char path[PATH_BYTES];
    volatile sig_atomic_t used;
    bool isFolder;
};

TemporarySlot temporaries[SLOTS];
volatile sig_atomic_t deferDepth = 0;
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t heldUntilExit = 0;

void RemoveTemporaries() {
    // Files first, so that a private folder is empty when its turn comes.
    for (const bool folders : {false, true}) {
        for (TemporarySlot& slot : temporaries) {
            if (slot.used == 0 || slot.isFolder != folders) continue;
            if (folders) {
                rmdir(slot.path);
            } else {
                unlink(slot.path);
            }
        }
    }
}

extern "C" void OnSignal(int number) {
    if (pendingSignal == 0) pendingSignal = number;
    if (deferDepth > 0) return;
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

void RegisterTemporary(const std::string& path, bool isFolder) {
    if (path.size() >= PATH_BYTES) return;
    for (TemporarySlot& slot : temporaries) {
        if (slot.used != 0) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.isFolder = isFolder;
        slot.used = 1;
        return;
    }
}

void ForgetTemporary(const std::string& path) {
    for (TemporarySlot& slot : temporaries) {
        if (slot.used != 0 && path == slot.path) slot.used = 0;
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

int PendingSignal() { return pendingSignal; }

void ExitIfSignalled() {
    if (pendingSignal == 0 || heldUntilExit != 0) return;
    RemoveTemporaries();
    _exit(128 + pendingSignal);
}

}  // namespace tool
