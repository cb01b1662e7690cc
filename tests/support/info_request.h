// fltInfo of a page as a test host asks for it: through a handle of its own.
#pragma once

#include <cstdint>
#include <string>

#include "frame/filter_api.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"

namespace test {

// Answers fltInfo's answer (info is filled on 1), or -10 when the file cannot be opened.
// info: the module's fltInfo, by default the one linked in.
inline int32_t FltInfoOf(const std::string& path, uint32_t pageNumber, HostFileInfo* info,
                         int32_t (*entry)(InfoRequest*) = fltInfo) {
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ);
    if (handle < 0) return RESULT_CANNOT_OPEN;
    InfoRequest request{};
    request.handle = handle;
    request.fileInfo = info;
    request.pageNumber = pageNumber;
    const int32_t answer = entry(&request);
    KernelClose(handle);
    return answer;
}

// fltInfo's page count, or its failure code.
inline int32_t InfoPageCount(const std::string& path) {
    HostFileInfo info{};
    const int32_t answer = FltInfoOf(path, 1, &info);
    return answer == 1 ? info.pageCount : answer;
}

}  // namespace test
