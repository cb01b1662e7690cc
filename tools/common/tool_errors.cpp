/*
 * Runs a step over the paths in order; only Failure is caught, so a UsageError ends the loop.
 */
#include "tools/common/tool_errors.h"

#include <iostream>

namespace tool {

int ForEachFile(const std::vector<std::string>& paths,
                const std::function<bool(const std::string& path, bool first)>& step) {
    int status = EXIT_OK;
    bool first = true;
    for (const std::string& path : paths) {
        try {
            if (!step(path, first)) status = EXIT_FAILED;
        } catch (const Failure& failure) {
            // Flushed first so that output already printed comes before the error message.
            std::cout.flush();
            std::cerr << "ilbm: " << failure.what() << "\n";
            status = EXIT_FAILED;
        }
        first = false;
    }
    return status;
}

}  // namespace tool
