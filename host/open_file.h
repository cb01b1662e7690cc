// One open file behind a kernel handle, with the file position the handle's calls
// move and a buffer of what was read last. Readers here read a little ahead and
// give the rest back by seeking; both are answered from the buffer, so a page costs
// a few system calls per megabyte rather than two per row. Writes go straight to the
// file (their answers are the system's), after putting the file's own position where
// the handle's is and dropping the buffer. Safe to share between threads: every call
// holds the file's lock.
//
// As with stdio streams, bytes another handle writes into the buffered part of the
// file show only after this handle seeks outside its buffer or writes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "host/os_files.h"

namespace kernel_core {

class OpenFile {
public:
    // buffered: whether the file's position moves by the bytes moved (OsCountsBytes);
    // other files are read, written and sought as they are, each call a system call.
    OpenFile(os_files::OsHandle file, bool buffered);
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    // The kernel's answers: bytes moved, -1 when nothing moved because of an error.
    int32_t Read(uint8_t* buffer, uint32_t count);
    int32_t Write(const uint8_t* buffer, uint32_t count);
    // Ends the file at the position: 0 or -1.
    int32_t EndHere();
    // origin is a KERNEL_SEEK_ value; the new position, or -1 leaving it where it was.
    int32_t Seek(int32_t offset, int32_t origin);
    // Closes the file; later calls answer -1.
    bool Close();

private:
    int64_t Position();
    bool MoveTo(int64_t target);
    bool SeekFile(int64_t target);
    bool PutFilePositionHere();
    uint32_t TakeBuffered(uint8_t* to, uint32_t count);
    int64_t Refill();
    int32_t ReadPastBuffer(uint8_t* to, uint32_t count);
    void KeepTail(const uint8_t* bytes, uint32_t count);
    bool HaveBuffer();
    void DropBuffer();

    std::mutex mutex_;
    os_files::OsHandle file_;
    bool buffered_;
    // The system's position in the file, -1 while unknown (after an error, and always
    // for a file not buffered).
    int64_t filePosition_;
    // From the C heap: the kernel's memory, apart from what the module allocates.
    struct FreeBuffer {
        void operator()(uint8_t* bytes) const;
    };
    // buffer_ holds the length_ bytes just before filePosition_; the handle's position
    // is cursor_ bytes into them.
    std::unique_ptr<uint8_t[], FreeBuffer> buffer_;
    uint32_t length_ = 0;
    uint32_t cursor_ = 0;
};

}  // namespace kernel_core
