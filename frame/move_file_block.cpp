#include <algorithm>

#include "frame/file_pieces.h"
#include "frame/page_maintenance.h"
#include "frame/protocol/result_codes.h"

namespace {

int AttemptsFor(bool underWay) { return underWay ? COMPLETION_ATTEMPTS : 1; }

// Until the first byte has landed a failed write may give up; after that, and
// after any write that may have changed the file, the piece must get through.
bool WriteMovedPiece(int32_t handle, int32_t to, const uint8_t* piece, int32_t count,
                     bool* underWay) {
    const WriteOutcome outcome = WritePiece(handle, to, piece, count, AttemptsFor(*underWay));
    if (outcome == WriteOutcome::whole) {
        *underWay = true;
        return true;
    }
    if (*underWay || outcome == WriteOutcome::nothing) return false;
    *underWay = true;
    return WritePiece(handle, to, piece, count, COMPLETION_ATTEMPTS) == WriteOutcome::whole;
}

}  // namespace

int32_t MoveBlockDown(int32_t handle, int32_t from, int32_t to, bool underWay) {
    uint8_t piece[FILE_PIECE_BYTES];
    const int32_t end = FileEnd(handle, AttemptsFor(underWay));
    if (end < 0) return RESULT_READ_FAILED;
    // Forwards, so that no byte is overwritten before it has been read.
    while (from < end) {
        const int32_t count = std::min(FILE_PIECE_BYTES, end - from);
        if (!ReadPiece(handle, from, piece, count, AttemptsFor(underWay))) {
            return RESULT_READ_FAILED;
        }
        if (!WriteMovedPiece(handle, to, piece, count, &underWay)) return RESULT_CANNOT_CREATE;
        from += count;
        to += count;
    }
    return CutFile(handle, to, AttemptsFor(underWay)) ? RESULT_OK : RESULT_CANNOT_CREATE;
}

int32_t MoveFileBlock(int32_t handle, int32_t from, int32_t to) {
    if (from == to) return RESULT_OK;
    if (to < from) return MoveBlockDown(handle, from, to, false);
    return MoveBlockUp(handle, from, to);
}
