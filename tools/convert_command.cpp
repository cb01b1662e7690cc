// `ilbm convert IN OUT [options]`: ILBM to PNG/PPM/PGM/PAM or back, chosen by extensions.
#include <optional>

#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/file_kind.h"
#include "tools/filter_module.h"
#include "tools/ilbm_to_image.h"
#include "tools/image_to_ilbm.h"
#include "tools/save_plan.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

const std::vector<OptionSpec> CONVERT_OPTIONS = {
    {"--page", true},   {"--depth", true},   {"--multi-page", false},
    {"--insert", true}, {"--replace", true},
};

void RejectOptions(const CommandLine& line, std::initializer_list<const char*> options,
                   const char* direction) {
    for (const char* option : options) {
        if (line.Has(option)) {
            throw UsageError(std::string(option) + " does not apply to a conversion " + direction);
        }
    }
}

std::optional<int> DepthOption(const CommandLine& line) {
    const auto text = line.Value("--depth");
    if (!text) return std::nullopt;
    const long depth = ParseNumber(*text, "--depth", 1, TRUE_COLOR_DEPTH);
    if (depth > 8 && depth != TRUE_COLOR_DEPTH) {
        throw UsageError("--depth must be 1 to 8 or 24, not " + *text);
    }
    return static_cast<int>(depth);
}

PagePlacement PlacementOptions(const CommandLine& line) {
    if (line.Has("--insert") && line.Has("--replace")) {
        throw UsageError("--insert and --replace cannot be given together");
    }
    PagePlacement placement;
    placement.multiPage = line.Has("--multi-page") || line.Has("--insert") || line.Has("--replace");
    for (const auto& [option, flag] :
         {std::pair{"--insert", SAVE_PAGE_INSERT}, std::pair{"--replace", SAVE_PAGE_REPLACE}}) {
        if (const auto text = line.Value(option)) {
            placement.pageFlags = flag;
            placement.pageNumber = static_cast<int32_t>(ParseNumber(*text, option, 1, INT32_MAX));
        }
    }
    return placement;
}

}  // namespace

int RunConvert(const Words& words) {
    const CommandLine line(words, CONVERT_OPTIONS);
    line.ExpectPositional(2, "IN and OUT");
    const std::string& in = line.Positional()[0];
    const std::string& out = line.Positional()[1];
    const FileKind outKind = KindByExtension(out);
    if (outKind == FileKind::Unknown) {
        throw UsageError("cannot tell the kind of " + out +
                         " by its extension (.iff .ilbm .lbm .png .ppm .pgm .pam)");
    }
    const FileKind inKind = KindOfInput(in);
    if (inKind == FileKind::Unknown) {
        throw UsageError("cannot tell the kind of " + in + " by its extension or its first bytes");
    }
    if ((inKind == FileKind::Ilbm) == (outKind == FileKind::Ilbm)) {
        throw UsageError(std::string("one side must be ILBM and the other PNG, PPM, PGM or PAM (") +
                         KindName(inKind) + " to " + KindName(outKind) + ")");
    }
    if (inKind == FileKind::Ilbm) {
        RejectOptions(line, {"--depth", "--multi-page", "--insert", "--replace"}, "from ILBM");
        const auto pageText = line.Value("--page");
        const auto page =
            static_cast<uint32_t>(pageText ? ParseNumber(*pageText, "--page", 1, INT32_MAX) : 1);
        const FilterModule module;
        ConvertIlbmToImage(module, in, out, outKind, page);
        return EXIT_OK;
    }
    RejectOptions(line, {"--page"}, "into ILBM");
    const std::optional<int> depth = DepthOption(line);
    const PagePlacement placement = PlacementOptions(line);
    const FilterModule module;
    ConvertImageToIlbm(module, in, inKind, out, depth, placement);
    return EXIT_OK;
}

}  // namespace tool
