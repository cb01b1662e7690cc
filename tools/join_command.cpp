// `ilbm join OUT.iff IN...`: one multi-page file of every page of the inputs, in order.
// The new file is built beside OUT under a temporary name, each page saved into it by the
// module, and renamed into place in one step: OUT is the old file or the new one.
#include <unistd.h>

#include <iostream>
#include <memory>

#include "frame/protocol/result_codes.h"
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/image_to_ilbm.h"
#include "tools/convert/page_spool.h"
#include "tools/convert/picture.h"
#include "tools/convert/save_plan.h"
#include "tools/images/file_kind.h"
#include "tools/module_host/filter_module.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/safe_files/file_lock.h"
#include "tools/safe_files/file_paths.h"
#include "tools/safe_files/output_file.h"

namespace tool {

namespace {

const std::vector<OptionRule> JOIN_OPTIONS = {{"--no-clobber", false}, {"--strict", false}};

constexpr PagePlacement APPENDED{true, 0, 0};

void AppendPicture(const FilterModule& module, const Picture& picture, const std::string& album,
                   const std::string& out) {
    const SavePlan plan = PlanPage(module, picture, std::nullopt);
    EncodePictureInto(module, picture, plan, album, APPENDED, out);
}

// Every page of the ILBM file in; held, when given, is the lock this command holds on
// out, which in may be.
int32_t AppendPages(const FilterModule& module, const std::string& in, bool strict,
                    const FileLock* held, const std::string& album, const std::string& out) {
    const bool isOut = held != nullptr && SameFile(in, held->RealPath());
    IlbmInput input(in, strict, "",
                    isOut ? IlbmInput::Locking::HeldByCaller : IlbmInput::Locking::Shared);
    const PageInfo first = input.Describe(module, 1);
    RequireDescribed(input, first, 1);
    for (uint32_t page = 1; page <= static_cast<uint32_t>(first.fields.pageCount); ++page) {
        const auto spooled = std::make_shared<const SpooledPage>(module, input, page);
        AppendPicture(module, Picture(input.Name(), spooled), album, out);
    }
    return first.fields.pageCount;
}

int32_t AppendInput(const FilterModule& module, const std::string& in, bool strict,
                    const FileLock* held, const std::string& album, const std::string& out) {
    if (in == STANDARD_STREAM) throw UsageError("join reads files, not standard input");
    const FileKind kind = KindOfInput(in);
    if (kind == FileKind::Unknown) {
        throw Failure(in + ": cannot tell its kind by its extension or its first bytes");
    }
    if (kind == FileKind::Ilbm) return AppendPages(module, in, strict, held, album, out);
    AppendPicture(module, Picture(in, kind), album, out);
    return 1;
}

void RequireAlbumName(const std::string& out) {
    if (out == STANDARD_STREAM) throw UsageError("join writes a file, not standard output");
    const FileKind kind = KindByExtension(out);
    if (kind != FileKind::Ilbm && kind != FileKind::Unknown) {
        throw UsageError(out + ": the joined file is an ILBM file, not " +
                         std::string(KindName(kind)));
    }
}

}  // namespace

int RunJoin(const Words& words) {
    const CommandLine line(words, JOIN_OPTIONS);
    if (line.Positional().size() < 2) throw UsageError("missing OUT and IN...");
    const std::string& out = line.Positional()[0];
    RequireAlbumName(out);
    const bool exists = access(out.c_str(), F_OK) == 0;
    if (exists && line.Has("--no-clobber")) {
        throw Failure(out + ": the file exists, and --no-clobber keeps it");
    }
    const FilterModule module;
    // An existing OUT stays locked from before its pages are read until it is replaced.
    std::unique_ptr<FileLock> held;
    if (exists) held = std::make_unique<FileLock>(out, FileLock::Purpose::Edit);
    OutputFile album(held ? held->RealPath() : out, OutputFile::Mode::InPrivateFolder,
                     held ? OutputFile::Existing::ReplaceLocked : OutputFile::Existing::NoReplace);
    int32_t pages = 0;
    for (size_t i = 1; i < line.Positional().size(); ++i) {
        pages += AppendInput(module, line.Positional()[i], line.Has("--strict"), held.get(),
                             album.TempPath(), out);
    }
    try {
        album.Commit();
    } catch (const TargetAppeared&) {
        throw Failure(out + ": another command made it meanwhile; nothing was changed");
    }
    std::cout << out << ": " << pages << (pages == 1 ? " page" : " pages") << "\n";
    return EXIT_OK;
}

}  // namespace tool
