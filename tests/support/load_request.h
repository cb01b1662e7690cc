// A load request as a test host fills it in: the file, the bitmap, the row
// callback with its context, and the page.
#pragma once

#include <cstdint>

#include "host/host_records.h"

namespace test {

inline LoadRequest LoadRequestFor(const char* fileName, HostBitmap* bitmap, RowCallback callback,
                                  void* context, uint32_t pageNumber) {
    LoadRequest request{};
    request.fileName = fileName;
    request.bitmap = bitmap;
    request.rowCallback = callback;
    request.callbackContext = context;
    request.pageNumber = pageNumber;
    return request;
}

}  // namespace test
