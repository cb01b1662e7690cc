/*
 * Makes a page edit all or nothing: under a file lock, the caller's function works on the locked
 * file's real path, and the journal is committed only if that returned RESULT_OK and no signal is
 * pending.
 */
#include "tools/guarded_edit.h"

#include "frame/protocol/result_codes.h"
#include "tools/edit_journal.h"
#include "tools/file_lock.h"
#include "tools/interruption.h"

namespace tool {

int32_t RunGuardedEdit(const std::string& path, PageEdit edit, int32_t page,
                       const std::function<int32_t(const std::string& realPath)>& call) {
    const FileLock lock(path, FileLock::Purpose::Edit);
    const int64_t start = EditStart(lock.Fd(), lock.Length(), edit, page);
    int32_t result = RESULT_OK;
    {
        const DeferSignals deferred;
        EditJournal journal(lock.Fd(), lock.RealPath(), start);
        if (PendingSignal() == 0) result = call(lock.RealPath());
        if (result == RESULT_OK && PendingSignal() == 0) {
            journal.Commit();
        } else {
            journal.RollBack();
        }
    }
    // Comes after the inner block, so the journal and the signal deferral have ended by now.
    ExitIfSignalled();
    return result;
}

}  // namespace tool
