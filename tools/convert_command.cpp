// `ilbm convert IN OUT [options]`: ILBM to PNG/PPM/PGM/PAM, back, or to ILBM, chosen by
// extensions, by --from/--to, or by the input's first bytes; "-" is standard input or
// output. `--all-pages -o FOLDER` writes every page of each input; `-o FOLDER` alone
// converts every input into the folder (batch_convert.h).
#include <unistd.h>

#include <memory>
#include <optional>

#include "tools/batch_convert.h"
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/ilbm_to_image.h"
#include "tools/convert/image_to_ilbm.h"
#include "tools/convert/page_files.h"
#include "tools/convert/page_spool.h"
#include "tools/convert/picture.h"
#include "tools/convert/save_plan.h"
#include "tools/images/file_kind.h"
#include "tools/module_host/filter_module.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/safe_files/interruption.h"
#include "tools/safe_files/temp_file.h"

namespace tool {

namespace {

// Each option is paired with whether a value follows it. The list covers all directions of
// conversion; RejectOptions later refuses those that do not fit the one chosen.
const std::vector<OptionRule> CONVERT_OPTIONS = {
    {"--page", true},   {"--depth", true},   {"--multi-page", false}, {"--insert", true},
    {"--replace", true}, {"--from", true},   {"--to", true},          {"--no-clobber", false},
    {"--strict", false}, {"--all-pages", false}, {"-o", true},      {"-j", true},
};

// Throws for the first of options found on the line, so that an option without effect in this
// direction is refused instead of silently ignored.
void RejectOptions(const CommandLine& line, std::initializer_list<const char*> options,
                   const char* direction) {
    for (const char* option : options) {
        if (line.Has(option)) {
            throw UsageError(std::string(option) + " does not apply to a conversion " + direction);
        }
    }
}

// Empty without --depth, which leaves the choice to the save plan. The range given to ParseNumber
// still lets 9 to 23 through, so 12 is refused by the second test.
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
    // --insert and --replace imply --multi-page. With --multi-page alone, the page flags and
    // number keep their defaults.
    placement.multiPage = line.Has("--multi-page") || line.Has("--insert") || line.Has("--replace");
    // At most one of the two options has a value here, as the check above refuses both together,
    // so the loop body sets the placement once at most.
    for (const auto& [option, flag] :
         {std::pair{"--insert", SAVE_PAGE_INSERT}, std::pair{"--replace", SAVE_PAGE_REPLACE}}) {
        if (const auto text = line.Value(option)) {
            placement.pageFlags = flag;
            // 0 and numbers beyond the last page are refused with the file's page count.
            placement.pageNumber = static_cast<int32_t>(ParseNumber(*text, option, 0, INT32_MAX));
        }
    }
    return placement;
}

// --to wins over the extension. Standard output has no name to judge by, so there --to is
// required.
FileKind OutputKind(const CommandLine& line, const std::string& out) {
    const FileKind named = KindOption(line, "--to");
    if (named != FileKind::Unknown) return named;
    if (out == STANDARD_STREAM) throw UsageError("give --to KIND for standard output");
    const FileKind kind = KindByExtension(out);
    if (kind == FileKind::Unknown) {
        throw UsageError("cannot tell the kind of " + out + " by its extension (" +
                         KnownExtensions() + "); give --to KIND");
    }
    return kind;
}

FileKind InputKind(const CommandLine& line, const std::string& in, const std::string& readPath) {
    const FileKind named = KindOption(line, "--from");
    if (named != FileKind::Unknown) return named;
    // For standard input, in is just "-", so the kind comes from the first bytes of the spooled
    // copy at readPath.
    const FileKind kind = in == STANDARD_STREAM ? KindByContent(readPath) : KindOfInput(in);
    if (kind == FileKind::Unknown) {
        throw UsageError("cannot tell the kind of " + (in == STANDARD_STREAM ? "standard input" : in) +
                         " by its extension or its first bytes; give --from KIND");
    }
    return kind;
}

// Pages count from 1, and the first page is the default.
uint32_t PageOption(const CommandLine& line) {
    const auto text = line.Value("--page");
    return static_cast<uint32_t>(text ? ParseNumber(*text, "--page", 1, INT32_MAX) : 1);
}

// An early check, made before any page is decoded or saved. It cannot see a file that appears
// later; the callers also hand the --no-clobber setting on to the conversion itself.
void RefuseExisting(const CommandLine& line, const std::string& out) {
    if (line.Has("--no-clobber") && out != STANDARD_STREAM && access(out.c_str(), F_OK) == 0) {
        throw Failure(out + ": the file exists, and --no-clobber keeps it");
    }
}

void FromIlbm(const CommandLine& line, const std::string& readPath, const std::string& inName,
              const std::string& out, FileKind outKind) {
    // Options and output are checked before the module and the input are opened, so a wrong
    // command line fails without touching the input here.
    RejectOptions(line, {"--depth", "--multi-page", "--insert", "--replace"}, "from ILBM");
    const uint32_t page = PageOption(line);
    RefuseExisting(line, out);
    const FilterModule module;
    IlbmInput input(readPath, line.Has("--strict"), inName);
    ConvertIlbmToImage(module, input, out, outKind, page, line.Has("--no-clobber"));
}

// What the options say about the page saved into out.
struct SaveOptions {
    std::optional<int> depth;
    PagePlacement placement;
    bool keepExisting = false;
};

SaveOptions SaveOptionsOf(const CommandLine& line, const std::string& out) {
    // Braced initialisers run from left to right, so a bad --depth is reported before a bad
    // placement.
    SaveOptions options{DepthOption(line), PlacementOptions(line), line.Has("--no-clobber")};
    if (options.placement.multiPage && out == STANDARD_STREAM) {
        throw UsageError("a page is added to a multi-page file, not to standard output");
    }
    // Adding a page changes a file that may already exist, which is what --no-clobber forbids, so
    // the pair is refused even when out does not exist yet.
    if (options.placement.multiPage && options.keepExisting) {
        throw UsageError("--no-clobber does not go with adding pages to a multi-page file");
    }
    RefuseExisting(line, out);
    return options;
}

void IntoIlbm(const CommandLine& line, const std::string& readPath, FileKind inKind,
              const std::string& out) {
    // These two options concern reading an ILBM page, and the input here is a PNG or Netpbm file.
    RejectOptions(line, {"--page", "--strict"}, "into ILBM");
    const SaveOptions options = SaveOptionsOf(line, out);
    const FilterModule module;
    ConvertPictureToIlbm(module, Picture(readPath, inKind), out, options.depth, options.placement,
                         options.keepExisting);
}

// A page of an ILBM file through the module's load and save. The page is decoded first,
// so that the file it came from is no longer locked when out is edited (it may be out).
void IlbmToIlbm(const CommandLine& line, const std::string& readPath, const std::string& inName,
                const std::string& out) {
    // No RejectOptions here, unlike in the other two directions: --page and --strict govern the
    // load, --depth and the placement options the save.
    const uint32_t page = PageOption(line);
    const SaveOptions options = SaveOptionsOf(line, out);
    const FilterModule module;
    // Declared outside the block so that the decoded page outlives input, which is destroyed at
    // the closing brace.
    std::shared_ptr<const SpooledPage> spooled;
    {
        IlbmInput input(readPath, line.Has("--strict"), inName);
        spooled = std::make_shared<const SpooledPage>(module, input, page);
    }
    // The picture carries the input's name, so messages do not mention the temporary file.
    ConvertPictureToIlbm(module, Picture(inName, spooled), out, options.depth, options.placement,
                         options.keepExisting);
}

// `ilbm convert IN... --all-pages -o FOLDER --to KIND`: every page of each input.
int ConvertAllPages(const CommandLine& line) {
    // RunConvert comes here only with --all-pages, so on that path the test catches a missing -o.
    if (!line.Has("--all-pages") || !line.Has("-o")) {
        throw UsageError("--all-pages and -o FOLDER go together");
    }
    RejectOptions(line, {"--page", "--depth", "--multi-page", "--insert", "--replace", "--from",
                         "--no-clobber"},
                  "of every page");
    // A folder has no extension to judge by, so the kind must be given; it holds for the pages of
    // every input.
    const FileKind kind = KindOption(line, "--to");
    if (kind == FileKind::Unknown) throw UsageError("give --to KIND for the pages' files");
    if (line.Positional().empty()) throw UsageError("missing IN");
    // One module serves all inputs, while each IlbmInput lives for one round of the loop, so an
    // input is closed before the next is opened.
    const FilterModule module;
    for (const std::string& in : line.Positional()) {
        EndHoldBeforeTheNextOutput();  // a signal once the files before were in place ends it
        IlbmInput input(in, line.Has("--strict"));
        WriteEveryPage(module, input, *line.Value("-o"), kind);
    }
    return EXIT_OK;
}

// One conversion of in into out.
void ConvertFile(const CommandLine& line, const std::string& in, const std::string& out,
                 FileKind outKind) {
    // Standard input is spooled: the module opens files by name, and a picture saved
    // into ILBM may be read twice.
    std::unique_ptr<TempFile> spooled;
    if (in == STANDARD_STREAM) {
        spooled = std::make_unique<TempFile>();
        CopyStreamToFile(stdin, spooled->Path(), "standard input");
    }
    // From here on readPath is the file to open and inName, below, is what messages call it.
    // spooled must live until the conversion ends, as readPath may name its file.
    const std::string readPath = spooled ? spooled->Path() : in;
    // Comes after the spooling, since telling the kind of standard input may need its bytes on
    // disk.
    const FileKind inKind = InputKind(line, in, readPath);
    if (inKind != FileKind::Ilbm && outKind != FileKind::Ilbm) {
        throw UsageError(std::string("one side must be ILBM (") + KindName(inKind) + " to " +
                         KindName(outKind) + ")");
    }
    const std::string inName = spooled ? "standard input" : in;
    // The order of the tests matters: the second looks at inKind alone and would also take ILBM to
    // ILBM. The last branch can rely on outKind being ILBM, because the check above has refused
    // every pair without it.
    if (inKind == FileKind::Ilbm && outKind == FileKind::Ilbm) {
        IlbmToIlbm(line, readPath, inName, out);
    } else if (inKind == FileKind::Ilbm) {
        FromIlbm(line, readPath, inName, out, outKind);
    } else {
        IntoIlbm(line, readPath, inKind, out);
    }
}

}  // namespace

int RunConvert(const Words& words) {
    const CommandLine line(words, CONVERT_OPTIONS);
    // Tested before -o because --all-pages needs -o as well and would otherwise be taken for a
    // batch.
    if (line.Has("--all-pages")) {
        if (line.Has("-j")) throw UsageError("-j does not go with --all-pages");
        return ConvertAllPages(line);
    }
    if (line.Has("-o")) {
        // Each file of a batch goes through the same ConvertFile as a single conversion; the
        // output kind comes from the batch instead of OutputKind.
        return RunBatchConvert(line, [&](const std::string& in, const std::string& out, FileKind kind) {
            ConvertFile(line, in, out, kind);
        });
    }
    // The -o form has returned above, so a -j that gets here has no batch to apply to.
    if (line.Has("-j")) throw UsageError("-j goes with -o FOLDER");
    line.ExpectPositional(2, "IN and OUT");
    const std::string& out = line.Positional()[1];
    // OutputKind runs before ConvertFile starts, so an output of unknown kind is refused before
    // standard input is read.
    ConvertFile(line, line.Positional()[0], out, OutputKind(line, out));
    return EXIT_OK;
}

}  // namespace tool
