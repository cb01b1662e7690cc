// `ilbm move ALBUM FROM TO`: page FROM becomes page TO; the others keep their order and
// their bytes. Two edits of the module, under one lock and one rollback journal kept from
// the first page either changes: the page, loaded and saved again by the module, is put
// in front of the page that is to follow it, and its old copy is deleted.
#include <algorithm>
#include <memory>
#include <optional>

#include "frame/protocol/result_codes.h"
#include "tools/cli/command_line.h"
#include "tools/commands.h"
#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/image_to_ilbm.h"
#include "tools/convert/page_spool.h"
#include "tools/convert/picture.h"
#include "tools/convert/save_plan.h"
#include "tools/module_host/edit_check.h"
#include "tools/module_host/filter_module.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/module_host/page_info.h"
#include "tools/safe_files/guarded_edit.h"

namespace tool {

namespace {

struct Move {
    int32_t from = 0;
    int32_t to = 0;
};

// Why the move does not fit the file at real (named path); nothing when it does.
std::optional<std::string> MisfitMove(const FilterModule& module, const std::string& real,
                                      const std::string& path, const Move& move) {
    if (auto refusal = RefusalToEdit(real, path)) return refusal;
    const PageInfo info = ReadPageInfo(module, real, 1, path);
    if (info.result != RESULT_OK || info.fields.format != FORMAT_ILBM_CAT) {
        return path + ": not a multi-page ILBM file (CAT): only pages of one are moved";
    }
    const int32_t count = info.fields.pageCount;
    const int32_t beyond = std::max(move.from, move.to);
    if (beyond <= count) return std::nullopt;
    return path + " has " + std::to_string(count) + (count == 1 ? " page" : " pages") +
           ": FROM and TO take pages from 1 to " + std::to_string(count) + ", not " +
           std::to_string(beyond);
}

// The page to move, decoded; nothing (and why in refusal) when the module's writer
// cannot keep its pixels.
std::shared_ptr<const SpooledPage> MovedPage(const FilterModule& module, const std::string& real,
                                             const std::string& path, const Move& move,
                                             std::optional<std::string>& refusal) {
    IlbmInput input(real, false, path, IlbmInput::Locking::HeldByCaller);
    auto page = std::make_shared<const SpooledPage>(module, input, static_cast<uint32_t>(move.from));
    if (page->Losses().alpha || page->Losses().deepSamples) {
        refusal = path + ": page " + std::to_string(move.from) + " has " +
                  (page->Losses().alpha ? "an alpha channel" : "16-bit samples") +
                  ", which a saved page cannot hold: it is not moved";
        return nullptr;
    }
    return page;
}

int32_t MoveInPlace(const FilterModule& module, const std::string& real, const std::string& path,
                    const Move& move, std::optional<std::string>& refusal) {
    refusal = MisfitMove(module, real, path, move);
    if (refusal) return EDIT_REFUSED;
    if (move.from == move.to) return RESULT_OK;
    const auto page = MovedPage(module, real, path, move, refusal);
    if (!page) return EDIT_REFUSED;
    const Picture picture(path, page);
    const bool down = move.from < move.to;
    const PagePlacement before{true, SAVE_PAGE_INSERT, down ? move.to + 1 : move.to};
    EncodePictureInto(module, picture, PlanPage(module, picture, std::nullopt), real, before, path);
    DeleteRequest request{};
    request.fileName = real.c_str();
    request.pageNumber = down ? move.from : move.from + 1;
    return module.DeletePage()(&request);
}

}  // namespace

int RunMove(const Words& words) {
    const CommandLine line(words, {});
    line.ExpectPositional(3, "ALBUM, FROM and TO");
    const std::string& path = line.Positional()[0];
    const Move move{static_cast<int32_t>(ParseNumber(line.Positional()[1], "FROM", 1, INT32_MAX)),
                    static_cast<int32_t>(ParseNumber(line.Positional()[2], "TO", 1, INT32_MAX))};
    const FilterModule module;
    const KernelErrorWatch watch;
    std::optional<std::string> refusal;
    const int32_t result = RunGuardedEdit(
        path, PageEdit::Insert, std::min(move.from, move.to), module.PageForms(),
        [&](const std::string& real) { return MoveInPlace(module, real, path, move, refusal); });
    if (refusal) throw Failure(*refusal);
    if (result != RESULT_OK) {
        throw Failure(path + ": cannot move page " + std::to_string(move.from) + ": " +
                      watch.Cause(result));
    }
    return EXIT_OK;
}

}  // namespace tool
