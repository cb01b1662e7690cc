// The containers of pictures: a FORM of any picture type, or a CAT of them.
#include "ilbm/pictures/picture_ids.h"
#include "ilbm/pictures/picture_state.h"

namespace {

bool IsPicturePage(uint32_t type) { return IsPictureForm(type); }

const PageKinds PICTURE_PAGES{IsPicturePage, ReadPicturePage};

}  // namespace

int32_t ReadPictureContainer(int32_t handle, FormatInfo* info) {
    return ReadContainerHeaderOf(handle, info, PICTURE_PAGES);
}
