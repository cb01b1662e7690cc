// The header of an edit journal as it lies on the disk: the file's identity, what the
// edit may change, and checksums of the header and of the bytes kept. Its first 8 bytes
// are the completion mark, written last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/safe_files/file_identity.h"

namespace tool {

inline constexpr size_t JOURNAL_HEAD_BYTES = 12;
inline constexpr size_t JOURNAL_RECORD_BYTES = 88;
inline constexpr size_t JOURNAL_MARK_BYTES = 8;

struct JournalRecord {
    FileIdentity identity;
    uint64_t originalLength = 0;
    uint64_t editStart = 0;  // the bytes from here to originalLength follow the header
    uint32_t headLength = 0;
    unsigned char head[JOURNAL_HEAD_BYTES] = {};
    uint32_t untouchedChecksum = 0;  // UntouchedChecksum up to editStart
    uint32_t dataChecksum = 0;       // CRC-32C of the bytes kept
};

enum class JournalMark {
    NeverWritten,  // the journal was still being written: the edit never began
    Complete,
    Older,    // complete, of an earlier layout without checksums
    Damaged,  // neither
};

JournalMark ReadMark(const unsigned char* bytes, size_t size);
const unsigned char* CompleteMark();

// The header, with the mark of a journal still being written.
void EncodeJournalRecord(const JournalRecord& record, unsigned char* bytes);
// Why the header does not hold (its checksum or a field), or empty when it does.
std::string DecodeJournalRecord(const unsigned char* bytes, JournalRecord& record);

}  // namespace tool
