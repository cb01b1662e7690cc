// Runs the header reading on bytes written to a temporary file and keeps what
// it left behind: the answer, FormatInfo, the read state and the file position.
#pragma once

#include <cstdint>
#include <cstring>

#include "frame/protocol/format_info.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace test {

inline constexpr uint8_t STALE_BYTE = 0xA5;

struct HeaderReading {
    int32_t answer = 0;
    FormatInfo info{};
    IlbmReadState state{};
    int32_t position = 0;  // file position afterwards
};

// The read state starts full of stale bytes, as the driver does not clear it;
// so does FormatInfo, so that a field the reading should set but does not shows.
inline HeaderReading ReadHeaderOf(const Bytes& file, uint32_t pageNumber = 1) {
    TempDir dir;
    KernelFile opened(dir.Write("page.iff", file));
    HeaderReading reading;
    std::memset(&reading.state, STALE_BYTE, sizeof reading.state);
    std::memset(static_cast<void*>(&reading.info), STALE_BYTE, sizeof reading.info);
    reading.info.handlerState = &reading.state;
    reading.info.pageNumber = pageNumber;
    reading.info.pageCount = 1;
    reading.answer = ReadContainerHeader(opened.handle(), &reading.info);
    reading.info.handlerState = nullptr;
    reading.position = opened.Position();
    return reading;
}

// A FORM ILBM whose size field is given, followed by exactly the bytes given.
inline Bytes RawForm(uint32_t sizeField, const Bytes& contents) {
    return Concat({Text("FORM"), Be32(sizeField), Text("ILBM"), contents});
}

// A CAT of the members followed by leftover bytes that its size field counts
// (and a pad byte when they make that size odd).
inline Bytes CatWithLeftover(const Bytes& members, const Bytes& leftover) {
    return Container("CAT ", "ILBM", {members, leftover});
}

// A chunk whose size field says one thing and whose bytes are another.
inline Bytes ChunkHeaderOnly(const char* id, uint32_t sizeField) {
    return Concat({Text(std::string(id, 4)), Be32(sizeField)});
}

}  // namespace test
