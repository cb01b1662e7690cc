// `ilbm split ALBUM DIR [--to KIND]`: every page of a file into its own file in DIR.
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/file_kind.h"
#include "tools/filter_module.h"
#include "tools/ilbm_input.h"
#include "tools/page_files.h"
#include "tools/tool_errors.h"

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
