/*
 * Checks for the samples folder without throwing: a lookup that fails counts as missing and gives
 * the skip message.
 */
#include "tests/support/samples.h"

#include <filesystem>

namespace test {

std::string MissingSamplesReason() {
    const std::filesystem::path folder(ILBM_SAMPLES_DIR);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return "";
    return "the samples folder " + folder.string() +
           " is missing (set ILBM_SAMPLES_DIR to where the sample files are)";
}

}  // namespace test
