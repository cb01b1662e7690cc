#include "ilbm/structure/refusals.h"

Refusal ContainerRefusal(const ContainerHeader& container) {
    switch (container.id) {
        case ID_CAT:
            return Refusal::none;
        case ID_FORM:
            return container.type == ID_ILBM ? Refusal::none : Refusal::otherForm;
        case ID_LIST:
            return Refusal::listContainer;
        default:
            return Refusal::notIff;
    }
}

Refusal SizeRefusal(const BitmapHeader& header) {
    const bool tooLarge = header.w > MAX_PAGE_DIMENSION || header.h > MAX_PAGE_DIMENSION;
    return tooLarge ? Refusal::tooLarge : Refusal::none;
}

Refusal DepthRefusal(const BitmapHeader& header, bool hasColorMap, bool ham) {
    const int32_t planes = header.nPlanes;
    if (planes == UNREAD_PLANES) return Refusal::unreadDepth;
    if (hasColorMap && planes > MAX_PALETTE_PLANES) return Refusal::deepColorMap;
    if (ham && planes > MAX_PALETTE_PLANES) return Refusal::deepHam;
    return Refusal::none;
}

Refusal CompressionRefusal(const BitmapHeader& header) {
    const bool known =
        header.compression == COMPRESSION_STORED || header.compression == COMPRESSION_BYTERUN1;
    return known ? Refusal::none : Refusal::unknownCompression;
}
