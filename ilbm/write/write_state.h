// The write handler's private state for one page.
#pragma once

#include <cstdint>

struct IlbmWriteState {
    int32_t formStart;  // offset of the page's "FORM" id
    int32_t bodyStart;  // offset of the first BODY data byte
    int64_t bodyBytesWritten;  // compressed row bytes written so far
};
