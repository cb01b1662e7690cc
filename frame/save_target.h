// The file a save writes into: opened or created by format, prepared for the new
// page, completed by the multi-page container steps, and cut back on failure.
#pragma once

#include <cstdint>

#include "host/host_records.h"

struct SaveTarget {
    int32_t handle = -1;
    bool multiPage = false;
    int32_t oldEnd = -1;         // the file's end before the page; -1 until known
    int32_t pageStart = 0;       // where the new page's "FORM" goes
    uint8_t oldCatSize[4] = {};  // the container size field before the save
    bool catSizeTouched = false;
    bool pagesMoved = false;     // placed: cutting the file back would now lose pages
};

// Opens the file as the format asks; a handle may be open even on failure.
int32_t OpenSaveTarget(const SaveRequest& request, SaveTarget& target);
// Positions the file at its end, padded to an even offset for the page.
int32_t StartNewPage(SaveTarget& target);
// Places the page and brings the container size up to date (multi-page files).
int32_t CompleteSaveTarget(const SaveRequest& request, SaveTarget& target);
// After a failure: the file as it was before the page was begun, where possible.
void RestoreSaveTarget(const SaveTarget& target);
// Closes the handle, when one is open.
void CloseSaveTarget(SaveTarget& target);
