// The message procedures: one per direction, and the default that answers
// whatever a procedure does not take itself.
#pragma once

#include <cstdint>

#include "frame/protocol/format_info.h"

int32_t DefaultFormatProc(uint32_t message, int32_t handle, void* parameter);
int32_t IlbmReadProc(uint32_t message, int32_t handle, void* parameter);
int32_t IlbmWriteProc(uint32_t message, int32_t handle, void* parameter);
// Every IFF picture as the Amiga displays it (ilbm/pictures/).
int32_t PicturesReadProc(uint32_t message, int32_t handle, void* parameter);

// The load driver calls the row reader directly rather than through FMSG_READ_ROWS.
using RowReader = int32_t (*)(int32_t handle, FormatInfo* info, uint8_t* hostRow,
                              uint8_t* encodedRow, int32_t rowEnd);
int32_t ReadRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow,
                int32_t rowEnd);
int32_t PicturesReadRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow,
                        int32_t rowEnd);

// What the drivers read through: the one place where the modules differ. Each
// module links exactly one definition of READ_FORMAT_PROCS.
struct ReadFormatProcs {
    FormatProc messages;  // every read message
    RowReader readRow;    // the same as FMSG_READ_ROWS, without the request record
    // The FORM types the reading numbers as pages in a CAT: page maintenance
    // numbers them alike, so that page N is the same member for both.
    bool (*isPageForm)(uint32_t formType);
};

extern const ReadFormatProcs READ_FORMAT_PROCS;
