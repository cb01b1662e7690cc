/*
 * Gives the commands one file to read, whether the picture came from a path, from standard input
 * or from a corrected copy. Describe may switch to such a copy, after which ReadPath and Structure
 * follow it. RefusalText draws on what Describe recorded, so it belongs after the Describe call
 * whose result it explains.
 */
#include "tools/module_host/ilbm_input.h"

#include <cstdio>
#include <iostream>

#include "frame/protocol/result_codes.h"
#include "tools/common/result_text.h"
#include "tools/common/tool_errors.h"
#include "tools/module_host/refusal_reason.h"

namespace tool {

IlbmInput::IlbmInput(const std::string& path, bool strict, const std::string& name,
                     Locking locking)
    : name_(name.empty() ? path : name), path_(path), strict_(strict) {
    if (path != STANDARD_STREAM) {
        if (locking == Locking::Shared) {
            lock_ = std::make_unique<FileLock>(path, FileLock::Purpose::Read);
        }
        return;
    }
    name_ = "standard input";
    spooled_ = std::make_unique<TempFile>(".iff");
    CopyStreamToFile(stdin, spooled_->Path(), name_);
}

const std::string& IlbmInput::ReadPath() const {
    if (repaired_) return repaired_->Path();
    return spooled_ ? spooled_->Path() : path_;
}

const IffStructure& IlbmInput::Structure() {
    // Read on first use and kept. Describe drops the cached tree when it switches to a copy, so
    // references and chunk pointers taken from it must not be held across such a call.
    if (!structure_) structure_ = ReadIffStructure(ReadPath());
    return *structure_;
}

PageInfo IlbmInput::Describe(const FilterModule& module, uint32_t pageNumber) {
    everyPicture_ = module.ReadsEveryPicture();
    const PageInfo info = ReadPageInfo(module, ReadPath(), pageNumber, name_);
    // Once a corrected copy is in use, its answer is final; this keeps the repair from being tried
    // a second time.
    if (info.result == RESULT_OK || repaired_) return info;
    const std::optional<ContainerRepair> repair = PlanRepair(Structure());
    if (!repair) return info;
    if (strict_) {
        strictRefusal_ = repair->problem + ", and --strict reads no such file";
        return info;
    }
    auto copy = std::make_unique<TempFile>(".iff");
    WriteRepairedCopy(ReadPath(), *repair, copy->Path());
    const PageInfo again = ReadPageInfo(module, copy->Path(), pageNumber, name_);
    // The copy is adopted even when it is refused too, so that RefusalText explains the file last
    // asked about. The cached tree describes the earlier file and has to go with it.
    repaired_ = std::move(copy);
    structure_.reset();
    if (again.result == RESULT_OK) std::cerr << "ilbm: warning: " << name_ << ": " << repair->ignored << "\n";
    return again;
}

std::string IlbmInput::RefusalText(int32_t result, uint32_t pageNumber) {
    // The most specific reason wins: the strict refusal, then what the structure shows, then the
    // general meaning of the code.
    std::string reason = strictRefusal_;
    if (reason.empty()) reason = ExplainRefusal(Structure(), pageNumber, everyPicture_);
    if (reason.empty()) reason = ResultMeaning(result);
    return reason + " (" + std::to_string(result) + ")";
}

void RequireDescribed(IlbmInput& input, const PageInfo& info, uint32_t pageNumber) {
    if (info.result != RESULT_OK) {
        throw Failure(input.Name() + ": " + input.RefusalText(info.result, pageNumber));
    }
    // Page 0 stands for the first page. The module can succeed and still report another page than
    // the one asked for, so the numbers are compared: asking for page 5 of 3 ends in "there is no
    // page 5: the file has 3 pages".
    const uint32_t asked = pageNumber == 0 ? 1 : pageNumber;
    if (info.fields.pageNumber != asked) {
        const int32_t count = info.fields.pageCount;
        throw Failure(input.Name() + ": there is no page " + std::to_string(asked) +
                      ": the file has " + std::to_string(count) + (count == 1 ? " page" : " pages"));
    }
}

std::vector<const IffChunk*> PagesReadBy(const FilterModule& module,
                                         const IffStructure& structure) {
    return module.ReadsEveryPicture() ? PicturePages(structure) : IlbmPages(structure);
}

}  // namespace tool
