// Why a file or a page is not read, as one answer per rule: the module's drivers
// turn each into a result code, the command into words.
#pragma once

#include <cstdint>

#include "ilbm/structure/iff_chunks.h"
#include "ilbm/structure/ilbm_records.h"

enum class Refusal : uint8_t {
    none,
    notIff,              // the file opens with no FORM, CAT or LIST
    listContainer,       // a LIST: pages sharing properties
    otherForm,           // a FORM of a type other than ILBM
    sizeDisagrees,       // the container's size field does not end where the file does
    tooLarge,            // a side above the read limit
    unreadDepth,         // 16 planes
    deepColorMap,        // more than 8 planes and a colour map
    deepHam,             // HAM with more than 8 planes
    unknownCompression,  // neither stored nor ByteRun1
};

// What the file's first 12 bytes make of it: none for a FORM ILBM or a CAT.
Refusal ContainerRefusal(const ContainerHeader& container);

// Whether a container whose header opens the file ends exactly where the file ends.
constexpr bool ContainerFillsFile(const ContainerHeader& container, uint64_t fileLength) {
    return fileLength == container.evenSize + CHUNK_HEADER_BYTES;
}

// The page's sides against the read limit.
Refusal SizeRefusal(const BitmapHeader& header);
// The page's depth against its colour map and display modes.
Refusal DepthRefusal(const BitmapHeader& header, bool hasColorMap, bool ham);
// The BMHD's compression value.
Refusal CompressionRefusal(const BitmapHeader& header);
