// A picture the tool saves as an ILBM page: a PNG or Netpbm file, read afresh each time
// it is asked for, or a page of an ILBM file, decoded once.
#pragma once

#include <memory>
#include <string>

#include "tools/convert/page_spool.h"
#include "tools/images/file_kind.h"
#include "tools/images/image_reader.h"

namespace tool {

class Picture {
public:
    // A PNG or Netpbm file of kind.
    Picture(const std::string& path, FileKind kind);
    // A decoded ILBM page; name is what messages call it.
    Picture(const std::string& name, std::shared_ptr<const SpooledPage> page);

    const std::string& Name() const { return name_; }
    bool IsIlbmPage() const { return page_ != nullptr; }
    // A reader of the picture from its first row. Throws Failure.
    std::unique_ptr<ImageReader> Open() const;

private:
    std::string name_;
    FileKind kind_ = FileKind::Unknown;
    std::shared_ptr<const SpooledPage> page_;
};

}  // namespace tool
