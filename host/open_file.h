// One open file behind a kernel handle, with the file position the handle's calls
// move and a buffer of bytes read from it. Readers here read a little ahead and
// give the rest back by seeking; both are answered from the buffer, so a page costs
// a few system calls per megabyte rather than two per row. After a seek away from
// the buffer the next read asks the system for a little only, and reads that go on
// from there ask for more each time, so that walking the headers of a long file does
// not read its bodies. Writes go straight to the file (their answers are the
// system's) and into the buffered copy of the bytes they overwrite, so the buffer
// stays valid across them. Safe to share between threads: every call holds the
// file's lock.
//
// As with stdio streams, bytes another handle writes into the buffered part of the
// file show only after this handle reads from outside its buffer.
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
    int32_t ReadUnbuffered(uint8_t* to, uint32_t count);
    int32_t WriteUnbuffered(const uint8_t* from, uint32_t count);
    int32_t SeekUnbuffered(int32_t offset, int32_t origin);
    int64_t BufferEnd() const { return bufferStart_ + length_; }
    uint32_t TakeBuffered(uint8_t* to, uint32_t count);
    int64_t Refill();
    int64_t ReadAt(uint8_t* to, uint32_t count, int64_t at);
    int32_t ReadPastBuffer(uint8_t* to, uint32_t count);
    void KeepTail(const uint8_t* bytes, uint32_t count);
    void CopyIntoBuffer(int64_t at, const uint8_t* bytes, uint32_t count);
    bool HaveBuffer();
    void DropBuffer();

    std::mutex mutex_;
    os_files::OsHandle file_;
    bool buffered_;
    // For a buffered file, the handle's position; a file not buffered has the system's.
    int64_t position_ = 0;
    // From the C heap: the kernel's memory, apart from what the module allocates.
    struct FreeBuffer {
        void operator()(uint8_t* bytes) const;
    };
    // buffer_ holds the length_ bytes of the file from bufferStart_ on.
    std::unique_ptr<uint8_t[], FreeBuffer> buffer_;
    int64_t bufferStart_ = 0;
    uint32_t length_ = 0;
    // How much the next refill asks for: little after a seek away, more while reads go on.
    uint32_t readAhead_;
};

}  // namespace kernel_core
