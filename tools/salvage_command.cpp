// `ilbm salvage DAMAGED OUT`: every intact page of a damaged file into a new multi-page
// file. DAMAGED is only read.
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/tool_errors.h"
#include "tools/salvage/salvage.h"

namespace tool {

int RunSalvage(const Words& words) {
    const CommandLine line(words, {});
    line.ExpectPositional(2, "DAMAGED and OUT");
    Salvage(line.Positional()[0], line.Positional()[1]);
    return EXIT_OK;
}

}  // namespace tool
