// `ilbm split ALBUM DIR [--to KIND]`: every page of a file into its own file in DIR.
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/page_files.h"
#include "tools/images/file_kind.h"
#include "tools/module_host/filter_module.h"
#include "tools/module_host/ilbm_input.h"

namespace tool {

int RunSplit(const Words& words) {
    const CommandLine line(words, {{"--to", true}, {"--strict", false}});
    line.ExpectPositional(2, "ALBUM and DIR");
    const FileKind named = KindOption(line, "--to");
    const FileKind kind = named == FileKind::Unknown ? FileKind::Png : named;
    const FilterModule module;
    IlbmInput input(line.Positional()[0], line.Has("--strict"));
    WriteEveryPage(module, input, line.Positional()[1], kind);
    return EXIT_OK;
}

}  // namespace tool
