/*
 * Runs an edit callback between taking a file lock and settling a rollback journal. Signals are
 * only noted from before the journal is made until it is committed or rolled back. Afterwards a
 * noted signal either ends the process or, after a commit, is merely reported.
 */
#include "tools/safe_files/guarded_edit.h"

#include <iostream>

#include "frame/protocol/result_codes.h"
#include "tools/safe_files/edit_journal.h"
#include "tools/safe_files/file_lock.h"
#include "tools/safe_files/interruption.h"
#include "tools/safe_files/leftovers.h"

namespace tool {

int32_t RunGuardedEdit(const std::string& path, PageEdit edit, int32_t page,
                       PageFormTest pageForms,
                       const std::function<int32_t(const std::string& realPath)>& call) {
    const FileLock lock(path, FileLock::Purpose::Edit);
    RemoveLeftoversBeside(lock.RealPath());
    const int64_t start = EditStart(lock.Fd(), lock.Length(), edit, page, pageForms);
    int32_t result = RESULT_OK;
    bool committed = false;
    {
        const DeferSignals deferred;
        EditJournal journal(lock.Fd(), lock.RealPath(), start);
        // A signal noted by now skips the call; result is still RESULT_OK, so the test below
        // checks the signal again and rolls back.
        if (PendingSignal() == 0) result = call(lock.RealPath());
        if (result == RESULT_OK && PendingSignal() == 0) {
            committed = journal.Commit();
        } else {
            journal.RollBack();
        }
        // A committed edit stands: the command finishes and answers for it.
        if (committed) HoldSignalsUntilExit();
    }
    if (committed && PendingSignal() != 0) {
        std::cerr << "ilbm: " << path << ": the signal came after the edit was committed: it stands\n";
    }
    // Returns at once after a commit, because the hold is set; otherwise a noted SIGINT (2) exits
    // with 130.
    ExitIfSignalled();
    return result;
}

}  // namespace tool
