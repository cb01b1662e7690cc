#include "frame/file_pieces.h"

#include "frame/protocol/file_position.h"
#include "host/kernel.h"

namespace {

WriteOutcome WriteOnce(int32_t handle, int32_t position, const uint8_t* piece, int32_t count) {
    if (!SeekTo(handle, position)) return WriteOutcome::nothing;
    const int32_t written = KernelWrite(handle, piece, uint32_t(count));
    if (written == count) return WriteOutcome::whole;
    // A write that answers -1 or 0 has written nothing.
    return written <= 0 ? WriteOutcome::nothing : WriteOutcome::partial;
}

}  // namespace

int32_t FileEnd(int32_t handle, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int32_t end = KernelSeek(handle, 0, KERNEL_SEEK_END);
        if (end >= 0) return end;
    }
    return -1;
}

bool ReadPiece(int32_t handle, int32_t position, uint8_t* piece, int32_t count, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (SeekTo(handle, position) && KernelRead(handle, piece, uint32_t(count)) == count) {
            return true;
        }
    }
    return false;
}

WriteOutcome WritePiece(int32_t handle, int32_t position, const uint8_t* piece, int32_t count,
                        int attempts) {
    WriteOutcome outcome = WriteOutcome::nothing;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const WriteOutcome once = WriteOnce(handle, position, piece, count);
        if (once == WriteOutcome::whole) return once;
        if (once == WriteOutcome::partial) outcome = once;
    }
    return outcome;
}

bool CutFile(int32_t handle, int32_t position, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const uint8_t none = 0;
        if (SeekTo(handle, position) && KernelWrite(handle, &none, 0) == 0) return true;
    }
    return false;
}
