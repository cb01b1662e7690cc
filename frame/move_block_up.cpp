#include <algorithm>
#include <cstring>

#include "frame/file_pieces.h"
#include "frame/protocol/result_codes.h"

namespace {

// Appends distance bytes (their content does not matter) and checks that the
// file really is that much longer; otherwise it goes back to its old length.
bool GrowFile(int32_t handle, int32_t end, int32_t distance, uint8_t* piece) {
    std::memset(piece, 0, FILE_PIECE_BYTES);
    for (int32_t grown = 0; grown < distance;) {
        const int32_t count = std::min(FILE_PIECE_BYTES, distance - grown);
        if (WritePiece(handle, end + grown, piece, count, 1) != WriteOutcome::whole) break;
        grown += count;
    }
    if (FileEnd(handle, 1) == end + distance) return true;
    CutFile(handle, end, COMPLETION_ATTEMPTS);
    return false;
}

// Puts back [movedFrom, end), whose bytes already stand distance higher, and
// ends the file at end again. Front to back in pieces no longer than the
// distance, so that no piece overwrites bytes still to be read.
void UndoMoveUp(int32_t handle, int32_t movedFrom, int32_t end, int32_t distance,
                uint8_t* piece) {
    const int32_t pieceLimit = std::min(FILE_PIECE_BYTES, distance);
    for (int32_t at = movedFrom; at < end;) {
        const int32_t count = std::min(pieceLimit, end - at);
        if (ReadPiece(handle, at + distance, piece, count, COMPLETION_ATTEMPTS)) {
            WritePiece(handle, at, piece, count, COMPLETION_ATTEMPTS);
        }
        at += count;
    }
    CutFile(handle, end, COMPLETION_ATTEMPTS);
}

}  // namespace

int32_t MoveBlockUp(int32_t handle, int32_t from, int32_t to) {
    uint8_t piece[FILE_PIECE_BYTES];
    const int32_t end = FileEnd(handle, 1);
    if (end < 0 || from > end) return RESULT_READ_FAILED;
    const int32_t distance = to - from;
    if (int64_t(end) + distance > INT32_MAX) return RESULT_CANNOT_CREATE;
    if (!GrowFile(handle, end, distance, piece)) return RESULT_CANNOT_CREATE;
    // Backwards, so that no byte is overwritten before it has been read.
    for (int32_t source = end; source > from;) {
        const int32_t count = std::min(FILE_PIECE_BYTES, source - from);
        source -= count;
        if (!ReadPiece(handle, source, piece, count, 1)) {
            UndoMoveUp(handle, source + count, end, distance, piece);
            return RESULT_READ_FAILED;
        }
        const WriteOutcome outcome = WritePiece(handle, source + distance, piece, count, 1);
        if (outcome != WriteOutcome::whole) {
            // A piece longer than the distance overlaps its own source: put that back first.
            if (outcome == WriteOutcome::partial) {
                WritePiece(handle, source, piece, count, COMPLETION_ATTEMPTS);
            }
            UndoMoveUp(handle, source + count, end, distance, piece);
            return RESULT_CANNOT_CREATE;
        }
    }
    return RESULT_OK;
}
