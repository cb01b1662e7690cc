/*
 * Converts a journal header between its struct and a fixed 88-byte big-endian layout, and
 * classifies the mark in its first 8 bytes. Encoding fills in the fields first and then the
 * checksum over them, under the mark of an unfinished journal. Decoding verifies that checksum
 * before it reads a field, then checks the fields against each other. The mark is judged
 * separately by ReadMark; decoding does not look at it.
 */
#include "tools/safe_files/journal_record.h"

#include <algorithm>
#include <cstring>

#include "tools/safe_files/crc32c.h"

namespace tool {

namespace {

// Offsets of the header's fields; numbers are big-endian.
constexpr size_t DEVICE = 8;
constexpr size_t INODE = 16;
constexpr size_t BIRTH_SECONDS = 24;
constexpr size_t BIRTH_NANOSECONDS = 32;
constexpr size_t GENERATION = 36;
constexpr size_t KNOWN = 40;  // bit 0: birth time, bit 1: generation
constexpr size_t ORIGINAL_LENGTH = 44;
constexpr size_t EDIT_START = 52;
constexpr size_t HEAD_LENGTH = 60;
constexpr size_t HEAD = 64;
constexpr size_t UNTOUCHED_CHECKSUM = 76;
constexpr size_t DATA_CHECKSUM = 80;
constexpr size_t HEADER_CHECKSUM = 84;  // of bytes 8 to 83
// Fields are packed without gaps, so a change to one width moves every later offset; this catches
// a last field that no longer ends at byte 88.
static_assert(HEADER_CHECKSUM + 4 == JOURNAL_RECORD_BYTES);

// The two current marks differ in their last byte alone.
constexpr unsigned char MARK_WRITING[JOURNAL_MARK_BYTES] = {'I', 'L', 'B', 'M', 'J', 'R', 'N', 'w'};
constexpr unsigned char MARK_COMPLETE[JOURNAL_MARK_BYTES] = {'I', 'L', 'B', 'M', 'J', 'R', 'N', 'c'};
// The earlier layout's marks, still recognised.
constexpr unsigned char MARK_OLDER_WRITING[JOURNAL_MARK_BYTES] = {'I', 'L', 'B', 'M', 'J', 'R', 'N', '0'};
constexpr unsigned char MARK_OLDER_COMPLETE[JOURNAL_MARK_BYTES] = {'I', 'L', 'B', 'M', 'J', 'R', 'N', '1'};

constexpr uint32_t BIRTH_KNOWN = 1;
constexpr uint32_t GENERATION_KNOWN = 2;
constexpr uint32_t NANOSECONDS_PER_SECOND = 1000000000;

// Stores the low width bytes of value, last byte first: 0x1234 at width 4 becomes 00 00 12 34.
// Higher bytes are dropped, so width must suit the field.
void Put(unsigned char* bytes, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[i] = static_cast<unsigned char>(value);
}

uint64_t Get(const unsigned char* bytes, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[i];
    return value;
}

// Starts after the mark, so replacing the writing mark with the complete one leaves the checksum
// valid. It stops before the checksum's own bytes.
uint32_t HeaderChecksum(const unsigned char* bytes) {
    return Crc32c(0, bytes + DEVICE, HEADER_CHECKSUM - DEVICE);
}

void DecodeIdentity(const unsigned char* bytes, FileIdentity& identity) {
    identity.device = Get(bytes + DEVICE, 8);
    identity.inode = Get(bytes + INODE, 8);
    const auto known = static_cast<uint32_t>(Get(bytes + KNOWN, 4));
    identity.birthKnown = (known & BIRTH_KNOWN) != 0;
    // The cast back from unsigned restores negative seconds, so a birth time before 1970 survives
    // the round trip.
    identity.birthSeconds = static_cast<int64_t>(Get(bytes + BIRTH_SECONDS, 8));
    identity.birthNanoseconds = static_cast<uint32_t>(Get(bytes + BIRTH_NANOSECONDS, 4));
    identity.generationKnown = (known & GENERATION_KNOWN) != 0;
    identity.generation = static_cast<uint32_t>(Get(bytes + GENERATION, 4));
}

}  // namespace

JournalMark ReadMark(const unsigned char* bytes, size_t size) {
    // Too short to hold even a mark, which counts as a journal whose writing was cut off.
    if (size < JOURNAL_MARK_BYTES) return JournalMark::NeverWritten;
    const auto is = [bytes](const unsigned char* mark) {
        return std::memcmp(bytes, mark, JOURNAL_MARK_BYTES) == 0;
    };
    if (is(MARK_COMPLETE)) return JournalMark::Complete;
    if (is(MARK_OLDER_COMPLETE)) return JournalMark::Older;
    // A journal cut off by a power cut before its first sync may read as zeros.
    const bool zeros = std::all_of(bytes, bytes + JOURNAL_MARK_BYTES, [](unsigned char b) { return b == 0; });
    if (is(MARK_WRITING) || is(MARK_OLDER_WRITING) || zeros) return JournalMark::NeverWritten;
    // Eight bytes that match no mark and are not all zero prove neither a finished journal nor an
    // unfinished one.
    return JournalMark::Damaged;
}

const unsigned char* CompleteMark() { return MARK_COMPLETE; }

void EncodeJournalRecord(const JournalRecord& record, unsigned char* bytes) {
    // Birth time and generation are written only when known; clearing first makes them zero
    // otherwise, so stale buffer contents never reach the header or its checksum. The buffer must
    // hold JOURNAL_RECORD_BYTES.
    std::memset(bytes, 0, JOURNAL_RECORD_BYTES);
    std::memcpy(bytes, MARK_WRITING, JOURNAL_MARK_BYTES);
    const FileIdentity& identity = record.identity;
    Put(bytes + DEVICE, identity.device, 8);
    Put(bytes + INODE, identity.inode, 8);
    if (identity.birthKnown) {
        Put(bytes + BIRTH_SECONDS, static_cast<uint64_t>(identity.birthSeconds), 8);
        Put(bytes + BIRTH_NANOSECONDS, identity.birthNanoseconds, 4);
    }
    if (identity.generationKnown) Put(bytes + GENERATION, identity.generation, 4);
    Put(bytes + KNOWN, (identity.birthKnown ? BIRTH_KNOWN : 0) | (identity.generationKnown ? GENERATION_KNOWN : 0), 4);
    Put(bytes + ORIGINAL_LENGTH, record.originalLength, 8);
    Put(bytes + EDIT_START, record.editStart, 8);
    Put(bytes + HEAD_LENGTH, record.headLength, 4);
    std::memcpy(bytes + HEAD, record.head, JOURNAL_HEAD_BYTES);
    Put(bytes + UNTOUCHED_CHECKSUM, record.untouchedChecksum, 4);
    Put(bytes + DATA_CHECKSUM, record.dataChecksum, 4);
    // Must come last, since it is computed from the bytes written above.
    Put(bytes + HEADER_CHECKSUM, HeaderChecksum(bytes), 4);
}

std::string DecodeJournalRecord(const unsigned char* bytes, JournalRecord& record) {
    // On a mismatch record is left untouched. The later failure returns after record has been
    // filled, so its contents count only when the answer is empty.
    if (Get(bytes + HEADER_CHECKSUM, 4) != HeaderChecksum(bytes)) {
        return "its header does not match its checksum";
    }
    DecodeIdentity(bytes, record.identity);
    record.originalLength = Get(bytes + ORIGINAL_LENGTH, 8);
    record.editStart = Get(bytes + EDIT_START, 8);
    record.headLength = static_cast<uint32_t>(Get(bytes + HEAD_LENGTH, 4));
    std::memcpy(record.head, bytes + HEAD, JOURNAL_HEAD_BYTES);
    record.untouchedChecksum = static_cast<uint32_t>(Get(bytes + UNTOUCHED_CHECKSUM, 4));
    record.dataChecksum = static_cast<uint32_t>(Get(bytes + DATA_CHECKSUM, 4));
    const auto known = static_cast<uint32_t>(Get(bytes + KNOWN, 4));
    // A known value above 3 has a bit this layout does not define. The head length must follow
    // from the edit start: 5 for an edit starting at byte 5, 12 for one starting at 5000.
    if (known > (BIRTH_KNOWN | GENERATION_KNOWN) || record.identity.birthNanoseconds >= NANOSECONDS_PER_SECOND ||
        record.editStart > record.originalLength ||
        record.headLength != std::min<uint64_t>(JOURNAL_HEAD_BYTES, record.editStart)) {
        return "its header's fields do not hold together";
    }
    return {};
}

}  // namespace tool
