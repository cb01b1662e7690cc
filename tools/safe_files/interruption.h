// SIGINT, SIGTERM and SIGHUP: a command ends with 128 + the signal's number after
// removing its temporary files, or, while an edit is under way, finishes or undoes the
// edit first. SIGXFSZ is ignored, so a write beyond the file size limit fails instead.
#pragma once

#include <cstddef>
#include <string>

namespace tool {

void InstallSignalHandlers();

// A file (or an empty private folder) the handler removes when a signal ends the command.
// Safe from several threads; a few are held at once unless more are reserved.
void RegisterTemporary(const std::string& path, bool isFolder = false);
void ForgetTemporary(const std::string& path);
// Room for count temporaries at once; called before other threads register any.
void ReserveTemporaries(size_t count);

// While one lives, a signal is only noted; PendingSignal tells, the edit acts on it.
class DeferSignals {
public:
    DeferSignals();
    ~DeferSignals();
    DeferSignals(const DeferSignals&) = delete;
    DeferSignals& operator=(const DeferSignals&) = delete;
};

// From now on a signal is only noted, to the end of the command: for after a commit
// point (an edit's, or an output's rename into place), when the command must finish
// and answer for what it committed.
void HoldSignalsUntilExit();
// For a command of several outputs (split): before it begins the next one, it ends the
// hold that the last one's commit point began, and a signal that came meanwhile ends it
// now (ExitIfSignalled): the outputs in place stay, and the rest are not begun.
void EndHoldBeforeTheNextOutput();

// Around making a temporary file and registering it, so that a signal on another thread
// meanwhile does not leave it behind: while one lives, a signal is only noted; the last
// to go ends the command as the signal asks.
class MakingTemporary {
public:
    MakingTemporary();
    ~MakingTemporary();
    MakingTemporary(const MakingTemporary&) = delete;
    MakingTemporary& operator=(const MakingTemporary&) = delete;
};

// The number of the first signal noted, or 0.
int PendingSignal();
// Removes the temporary files and ends the process with 128 + the pending signal's
// number, when there is one and signals are not held until the end.
void ExitIfSignalled();

}  // namespace tool
