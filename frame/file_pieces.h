// File access in whole pieces for page maintenance: every read must return,
// and every write must write, the whole piece asked for.
#pragma once

#include <cstdint>

// The most bytes of a file that page maintenance holds in memory at once.
inline constexpr int32_t FILE_PIECE_BYTES = 1024;
// How often a step is tried that must finish once bytes have moved.
inline constexpr int COMPLETION_ATTEMPTS = 3;

enum class WriteOutcome { whole, nothing, partial };

// The file's length, or -1.
int32_t FileEnd(int32_t handle, int attempts);
bool ReadPiece(int32_t handle, int32_t position, uint8_t* piece, int32_t count, int attempts);
// partial when any attempt may have changed the file without writing it all.
WriteOutcome WritePiece(int32_t handle, int32_t position, const uint8_t* piece, int32_t count,
                        int attempts);
// Ends the file at position (a zero-length write there).
bool CutFile(int32_t handle, int32_t position, int attempts);

// Moves everything from `from` to the end of the file down to `to` and ends the
// file after it. Fails (-7 read, -14 write) leaving the file as it was only
// until the first byte lands; from then on it retries every step, since a half
// moved file has lost the bytes it overwrote. underWay starts in that mode.
int32_t MoveBlockDown(int32_t handle, int32_t from, int32_t to, bool underWay);
// Moves everything from `from` to the end of the file up to `to`, the file
// growing by the distance. A failure (-7 read, -14 write) leaves the file as it was.
int32_t MoveBlockUp(int32_t handle, int32_t from, int32_t to);
