// Keeping multi-page ("CAT ") files consistent while pages are added, moved
// and removed in place.
#pragma once

#include <cstdint>

int32_t WriteCatHeader(int32_t handle);
int32_t PatchCatSize(int32_t handle);
// Finds page k (0 counts as 1; negative counts every page): start is the page's
// first byte, last its last byte. Answers the pages found, 0 for none, or -7.
int32_t LocatePage(int32_t handle, int32_t k, int32_t* start, int32_t* last);
// Moves everything from `from` to the end of the file so that it begins at `to`.
int32_t MoveFileBlock(int32_t handle, int32_t from, int32_t to);
// Puts the page just written at the end of the file, which began at newPageStart,
// in front of or in place of page `pageNumber`.
int32_t PlacePage(int32_t handle, int32_t pageNumber, uint32_t pageFlags, int32_t newPageStart);
