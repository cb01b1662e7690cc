// Keeping multi-page ("CAT ") files consistent while pages are added, moved
// and removed in place.
#pragma once

#include <cstdint>

// Both answer 1, or -1 when a write or seek fails.
int32_t WriteCatHeader(int32_t handle);
int32_t PatchCatSize(int32_t handle);
// Finds page k (0 counts as 1; negative counts every page), numbered as the
// module's reading numbers them (READ_FORMAT_PROCS): start is the page's
// first byte, last its last byte. Answers the pages found, 0 for none, or -7.
int32_t LocatePage(int32_t handle, int32_t k, int32_t* start, int32_t* last);
// Moves everything from `from` to the end of the file so that it begins at `to`.
// Answers 1, -7 (a read failed) or -14 (a write failed); see frame/file_pieces.h
// for what a failure leaves behind.
int32_t MoveFileBlock(int32_t handle, int32_t from, int32_t to);
// Puts the page just written at the end of the file, which began at newPageStart,
// in front of or in place of page `pageNumber`. Answers 1, or 0, -7 or -1 with
// every old page in place and the new page still last, for the caller to cut off.
// pagesMoved says whether bytes of the old pages have moved: then the file must
// not be cut back (after a failed removal it holds every old page and the new one).
int32_t PlacePage(int32_t handle, int32_t pageNumber, uint32_t pageFlags, int32_t newPageStart,
                  bool* pagesMoved);
