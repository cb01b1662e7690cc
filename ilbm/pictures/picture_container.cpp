// The containers of pictures: a FORM of any picture type, or a CAT of them.
#include "ilbm/pictures/picture_ids.h"
#include "ilbm/pictures/picture_state.h"

bool IsPictureForm(uint32_t type) {
    return type == ID_ILBM || type == ID_PBM || type == ID_ACBM || type == ID_RGBN ||
           type == ID_RGB8;
}

namespace {

const PageKinds PICTURE_PAGES{IsPictureForm, ReadPicturePage};

}  // namespace

int32_t ReadPictureContainer(int32_t handle, FormatInfo* info) {
    return ReadContainerHeaderOf(handle, info, PICTURE_PAGES);
}
