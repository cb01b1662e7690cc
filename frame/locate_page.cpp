/*
 * Finds a page by walking the file up to its measured end and turns the search's exclusive page
 * end into the position of the last byte.
 */
#include "frame/page_maintenance.h"
#include "frame/protocol/format_procs.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/kernel_source.h"

int32_t LocatePage(int32_t handle, int32_t k, int32_t* start, int32_t* last) {
    const int32_t fileEnd = KernelSeek(handle, 0, KERNEL_SEEK_END);
    if (fileEnd < 0) return RESULT_READ_FAILED;
    KernelSource source(handle);
    const CatPageSearch search =
        FindCatPage(source, fileEnd, k == 0 ? 1 : k, READ_FORMAT_PROCS.isPageForm);
    // A walk that broke off counts as a read failure whatever it had counted, so no caller moves
    // bytes on the strength of half a walk.
    switch (search.end) {
        case CatWalkEnd::unreadable:
        case CatWalkEnd::unreachable:
        case CatWalkEnd::pageTooShort:
            return RESULT_READ_FAILED;
        default:
            break;
    }
    if (search.pagesFound == 0) {
        *last = 0;
        // start is not written in this case.
        return RESULT_NO_PAGE;
    }
    *start = int32_t(search.pageStart);
    *last = int32_t(search.pageEnd - 1);
    return search.pagesFound;
}
