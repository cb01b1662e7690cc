/*
 * Opens a picture through one call: the decoded page if it holds one, otherwise the image file
 * under its name.
 */
#include "tools/convert/picture.h"

#include <utility>

namespace tool {

Picture::Picture(const std::string& path, FileKind kind) : name_(path), kind_(kind) {}

Picture::Picture(const std::string& name, std::shared_ptr<const SpooledPage> page)
    : name_(name), kind_(FileKind::Ilbm), page_(std::move(page)) {}

std::unique_ptr<ImageReader> Picture::Open() const {
    return page_ ? page_->OpenReader() : OpenImageReader(name_, kind_);
}

}  // namespace tool
