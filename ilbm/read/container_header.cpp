#include <cstring>

#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/chunk.h"
#include "ilbm/read/header_reader.h"
#include "ilbm/read/header_scan.h"

namespace {

struct ContainerHeader {
    uint32_t id;
    uint64_t evenSize;
    uint32_t type;
};

// Reads the file's first 12 bytes and checks that the container fills the file.
int32_t ReadOuterContainer(int32_t handle, ContainerHeader* container) {
    const bool atStart = KernelSeek(handle, 0, KERNEL_SEEK_START) == 0;
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    if (KernelRead(handle, bytes, CONTAINER_HEADER_BYTES) != CONTAINER_HEADER_BYTES) {
        return RESULT_READ_FAILED;
    }
    // Bytes read from anywhere but the start are not the container header.
    if (!atStart) return RESULT_CANNOT_POSITION;
    SwapChunkWords(bytes, CONTAINER_HEADER_BYTES);
    uint32_t words[3];
    std::memcpy(words, bytes, sizeof words);
    container->id = words[0];
    container->evenSize = EvenChunkSize(words[1]);
    container->type = words[2];
    const int64_t length = KernelSeek(handle, 0, KERNEL_SEEK_END);
    if (uint64_t(length) != container->evenSize + CHUNK_HEADER_BYTES) {
        return RESULT_NOT_THIS_FORMAT;
    }
    if (KernelSeek(handle, CONTAINER_HEADER_BYTES, KERNEL_SEEK_START) < 0) {
        return RESULT_CANNOT_POSITION;
    }
    return RESULT_OK;
}

int32_t ReadSinglePage(int32_t handle, FormatInfo* info) {
    info->pageCount = 1;
    info->pageNumber = 1;
    info->format = FORMAT_ILBM;
    return ReadPageHeaderAt(handle, info, CONTAINER_HEADER_BYTES);
}

// Counts the FORM ILBM members of a CAT, reading the requested page on the way.
// The count stops at the end of the file or at the offset equal to the CAT's
// size field.
int32_t CountCatPages(int32_t handle, FormatInfo* info, int64_t catSize, int64_t* lastPageStart) {
    uint32_t count = 0;
    int64_t memberStart = CONTAINER_HEADER_BYTES;
    for (;;) {
        int64_t remaining = 0;
        const int32_t kind = ReadNextChunkHeader(handle, &remaining);
        if (kind < 0) return kind;
        if (kind == MEMBER_END) break;
        const int64_t dataStart = memberStart + CONTAINER_HEADER_BYTES;
        if (kind == MEMBER_FORM_ILBM) {
            ++count;
            *lastPageStart = dataStart;
            if (count == info->pageNumber) {
                const int32_t result = ReadPageHeaderAt(handle, info, dataStart);
                if (result != RESULT_OK) return result;
            }
        }
        // remaining is at least -4, so the next member starts past this one's header.
        const int32_t moved = MoveForwardTo(handle, dataStart + remaining, &memberStart);
        if (moved != RESULT_OK) return moved;
        if (memberStart == catSize) break;
    }
    info->pageCount = int32_t(count);
    return RESULT_OK;
}

int32_t ReadCatPages(int32_t handle, FormatInfo* info, int64_t catSize) {
    info->format = FORMAT_ILBM_CAT;
    if (info->pageNumber == 0) info->pageNumber = 1;
    info->pageCount = 0;
    int64_t lastPageStart = 0;
    const int32_t result = CountCatPages(handle, info, catSize, &lastPageStart);
    if (result != RESULT_OK) return result;
    if (info->pageCount == 0) return RESULT_NO_ILBM_PAGE;
    const uint32_t count = uint32_t(info->pageCount);
    if (info->pageNumber <= count) return RESULT_OK;
    if (KernelSeek(handle, int32_t(lastPageStart), KERNEL_SEEK_START) != lastPageStart) {
        return RESULT_CANNOT_POSITION;
    }
    info->pageNumber = count;
    return ReadPageHeaderAt(handle, info, lastPageStart);
}

}  // namespace

int32_t ReadContainerHeader(int32_t handle, FormatInfo* info) {
    ContainerHeader container{};
    const int32_t result = ReadOuterContainer(handle, &container);
    if (result != RESULT_OK) return result;
    switch (container.id) {
        case ID_CAT:
            return ReadCatPages(handle, info, int64_t(container.evenSize));
        case ID_FORM:
            if (container.type != ID_ILBM) return RESULT_NOT_THIS_FORMAT;
            return ReadSinglePage(handle, info);
        case ID_LIST:
            return RESULT_UNSUPPORTED_VARIANT;
        default:
            return RESULT_NOT_THIS_FORMAT;
    }
}
