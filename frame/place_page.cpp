#include <algorithm>

#include "frame/file_pieces.h"
#include "frame/page_maintenance.h"
#include "frame/protocol/result_codes.h"
#include "host/host_records.h"

namespace {

// A page's first and last byte.
struct PageSpan {
    int32_t start = 0;
    int32_t last = 0;
    int32_t Length() const { return last - start + 1; }
};

// The save's answers: a read fails with -7, a write as the page writes do.
int32_t SaveAnswer(int32_t moveResult) {
    return moveResult == RESULT_CANNOT_CREATE ? RESULT_NO_MEMORY : moveResult;
}

// Copies count bytes front to back; the two ranges do not overlap.
int32_t CopyBytes(int32_t handle, int32_t from, int32_t to, int32_t count) {
    uint8_t piece[FILE_PIECE_BYTES];
    for (int32_t done = 0; done < count;) {
        const int32_t length = std::min(FILE_PIECE_BYTES, count - done);
        if (!ReadPiece(handle, from + done, piece, length, 1)) return RESULT_READ_FAILED;
        if (WritePiece(handle, to + done, piece, length, 1) != WriteOutcome::whole) {
            return RESULT_CANNOT_CREATE;
        }
        done += length;
    }
    return RESULT_OK;
}

// Puts the new page, the last member of the file, in front of the member at
// `at`. On failure the file is as before, the new page still last, unless the
// undo itself failed: then *moved tells the caller not to cut the file back.
int32_t InsertNewPageAt(int32_t handle, int32_t at, const PageSpan& newPage, bool* moved) {
    const int32_t length = newPage.Length();
    const int32_t grown = MoveFileBlock(handle, at, at + length);
    if (grown != RESULT_OK) return SaveAnswer(grown);
    // The new page now also stands length bytes higher, right at the file's end.
    const int32_t copied = CopyBytes(handle, newPage.start + length, at, length);
    if (copied != RESULT_OK) {
        *moved = MoveBlockDown(handle, at + length, at, true) != RESULT_OK;
        return SaveAnswer(copied);
    }
    if (!CutFile(handle, newPage.start + length, COMPLETION_ATTEMPTS)) {
        // Back to the old pages with the new page (and its copy) last, for the caller to cut.
        *moved = MoveBlockDown(handle, at + length, at, true) != RESULT_OK;
        return RESULT_NO_MEMORY;
    }
    *moved = true;
    return RESULT_OK;
}

int32_t InsertBeforePage(int32_t handle, int32_t pageNumber, const PageSpan& newPage,
                         bool* moved) {
    PageSpan target;
    const int32_t found = LocatePage(handle, pageNumber, &target.start, &target.last);
    if (found < 1) return found;
    if (target.start == newPage.start) return RESULT_OK;
    return InsertNewPageAt(handle, target.start, newPage, moved);
}

// The new page goes in front of the page after the old one, then the old one
// goes: the file grows before anything is removed.
int32_t ReplacePage(int32_t handle, int32_t pageNumber, int32_t pageCount,
                    const PageSpan& newPage, bool* moved) {
    const bool numberIsOldPage = uint32_t(pageNumber) < uint32_t(pageCount);
    const int32_t oldPageNumber = std::max(numberIsOldPage ? pageNumber : pageCount - 1, 1);
    PageSpan oldPage;
    const int32_t found = LocatePage(handle, oldPageNumber, &oldPage.start, &oldPage.last);
    if (found < 1) return found;
    bool inserted = false;
    if (oldPageNumber + 1 < pageCount) {
        const int32_t placed = InsertBeforePage(handle, oldPageNumber + 1, newPage, moved);
        if (placed != RESULT_OK) return placed;
        inserted = true;
    }
    // Once the new page has moved in, the old page must go; if it cannot, the
    // file keeps every old page and the new one, and must not be cut back.
    const int32_t removed = MoveBlockDown(handle, oldPage.last + 1, oldPage.start, inserted);
    *moved = inserted || removed == RESULT_OK;
    return SaveAnswer(removed);
}

}  // namespace

int32_t PlacePage(int32_t handle, int32_t pageNumber, uint32_t pageFlags, int32_t newPageStart,
                  bool* pagesMoved) {
    *pagesMoved = false;
    PageSpan newPage;
    const int32_t pageCount = LocatePage(handle, -1, &newPage.start, &newPage.last);
    if (pageCount < 1) return pageCount;
    // Nothing moves unless the walk found this save's page, ending the file.
    const int32_t end = FileEnd(handle, 1);
    if (newPage.start != newPageStart || newPage.last != end - 1) return RESULT_READ_FAILED;
    if (pageCount == 1) return RESULT_OK;
    if ((pageFlags & SAVE_PAGE_REPLACE) != 0) {
        return ReplacePage(handle, pageNumber, pageCount, newPage, pagesMoved);
    }
    if ((pageFlags & SAVE_PAGE_INSERT) != 0) {
        return InsertBeforePage(handle, pageNumber, newPage, pagesMoved);
    }
    return RESULT_OK;
}
