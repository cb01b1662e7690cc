/*
 * Turns a result code into a readable phrase by searching a constant table, with a fixed phrase
 * for codes the table does not hold.
 */
#include "frame/protocol/result_codes.h"

namespace {

struct ResultWords {
    int32_t code;
    const char* meaning;
};

// The first row with a matching code wins, so a code should stand here only once; the order is
// otherwise free. A result code added without a row is reported as an unknown failure.
constexpr ResultWords RESULT_WORDS[] = {
    {RESULT_OK, "success"},
    {RESULT_NO_PAGE, "the multi-page file holds no page at all"},
    {RESULT_NO_MEMORY, "out of memory, or the page could not be written"},
    {RESULT_NO_WORK_MEMORY, "out of memory for a working buffer"},
    {RESULT_CANNOT_POSITION, "the file cannot be positioned"},
    {RESULT_READ_FAILED, "a read failed, or the file ends too early"},
    {RESULT_NO_FILE_NAME, "no file name was given"},
    {RESULT_NOT_THIS_FORMAT, "not a valid ILBM file, or its content is not supported"},
    {RESULT_CANNOT_OPEN, "the file cannot be opened"},
    {RESULT_TOO_LARGE, "the image is too large"},
    {RESULT_CANNOT_CREATE, "the file cannot be opened or created for writing"},
    {RESULT_NO_MORE_DATA, "the compressed data ends early"},
    {RESULT_UNSUPPORTED_VARIANT, "a variant of ILBM that is not supported"},
    {RESULT_BAD_DEPTH, "this bit depth cannot be saved"},
    {RESULT_INPUT_ENDED_IN_ROW, "the compressed data ends inside a row"},
    {RESULT_NO_ILBM_PAGE, "the multi-page file holds no ILBM page"},
    {RESULT_NO_SUCH_PAGE, "the page does not exist"},
    {RESULT_ONLY_PAGE, "the only page of a file cannot be deleted"},
};

}  // namespace

// Accepts any number and never answers null. The phrase is a string literal that lasts as long as
// the module is loaded, so the caller must not free it.
const char* ResultMeaning(int32_t code) {
    for (const ResultWords& words : RESULT_WORDS) {
        if (words.code == code) return words.meaning;
    }
    return "an unknown failure";
}
