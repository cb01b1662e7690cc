/* Every answer an entry point of the module can give, and its meaning in words. 1 is
 * success; negative values are failures. fltLoad also answers whatever the host's row
 * callback answered when that was not 1, and fltSave what beginFetch or fetchRows did. */
#ifndef ILBM_FILTER_RESULT_CODES_H
#define ILBM_FILTER_RESULT_CODES_H

#include <stdint.h>

#define RESULT_OK 1
#define RESULT_NO_PAGE 0                /* a multi-page file to edit holds no page */
#define RESULT_NO_MEMORY (-1)           /* a buffer or colour map; a page not written */
#define RESULT_NO_WORK_MEMORY (-3)      /* a working buffer inside a handler */
#define RESULT_CANNOT_POSITION (-4)
#define RESULT_READ_FAILED (-7)
#define RESULT_NO_FILE_NAME (-8)
#define RESULT_NOT_THIS_FORMAT (-9)
#define RESULT_CANNOT_OPEN (-10)
#define RESULT_TOO_LARGE (-11)
#define RESULT_CANNOT_CREATE (-14)
#define RESULT_NO_MORE_DATA (-15)
#define RESULT_UNSUPPORTED_VARIANT (-16)
#define RESULT_BAD_DEPTH (-27)
#define RESULT_INPUT_ENDED_IN_ROW (-37)
#define RESULT_NO_ILBM_PAGE (-144)
#define RESULT_NO_SUCH_PAGE (-310)
#define RESULT_ONLY_PAGE (-311)

/* A code's meaning in words, without the number; beside the codes so that a new code
 * gets its words in the same change. In the header, so a host needs no library for it. */
static inline const char* ResultMeaning(int32_t code) {
    switch (code) {
    case RESULT_OK: return "success";
    case RESULT_NO_PAGE: return "the multi-page file holds no page at all";
    case RESULT_NO_MEMORY: return "out of memory, or the page could not be written";
    case RESULT_NO_WORK_MEMORY: return "out of memory for a working buffer";
    case RESULT_CANNOT_POSITION: return "the file cannot be positioned";
    case RESULT_READ_FAILED: return "a read failed, or the file ends too early";
    case RESULT_NO_FILE_NAME: return "no file name was given";
    case RESULT_NOT_THIS_FORMAT: return "not a valid ILBM file, or its content is not supported";
    case RESULT_CANNOT_OPEN: return "the file cannot be opened";
    case RESULT_TOO_LARGE: return "the image is too large";
    case RESULT_CANNOT_CREATE: return "the file cannot be opened or created for writing";
    case RESULT_NO_MORE_DATA: return "the compressed data ends early";
    case RESULT_UNSUPPORTED_VARIANT: return "a variant of ILBM that is not supported";
    case RESULT_BAD_DEPTH: return "this bit depth cannot be saved";
    case RESULT_INPUT_ENDED_IN_ROW: return "the compressed data ends inside a row";
    case RESULT_NO_ILBM_PAGE: return "the multi-page file holds no ILBM page";
    case RESULT_NO_SUCH_PAGE: return "the page does not exist";
    case RESULT_ONLY_PAGE: return "the only page of a file cannot be deleted";
    default: return "an unknown failure";
    }
}

#endif /* ILBM_FILTER_RESULT_CODES_H */
