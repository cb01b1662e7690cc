// The container level of the header reading: which files are read at all, how
// the pages of a CAT are counted and selected, and that no scan runs away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/protocol/result_codes.h"
#include "tests/read/header_probe.h"

namespace {

using test::Be32;
using test::Bytes;
using test::Concat;
using test::Text;

// A one-plane page, identified by its width; stored, one row.
Bytes PageOfWidth(uint16_t width) {
    test::Bmhd bmhd;
    bmhd.width = width;
    return test::SimplePage(bmhd, Bytes(size_t(PlaneRowBytes(width)), 0));
}

struct AnswerCase {
    std::string name;
    Bytes file;
    int32_t answer;
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c) { return out << c.name; }

class ContainerAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(ContainerAnswers, GiveTheirCode) {
    EXPECT_EQ(test::ReadHeaderOf(GetParam().file).answer, GetParam().answer);
}

const Bytes PAGE = PageOfWidth(16);
const Bytes PAGE_CONTENTS(PAGE.begin() + 12, PAGE.end());
// The page's chunks with a final 3-byte chunk whose pad byte ends the file.
const Bytes ODD_CONTENTS = Concat({PAGE_CONTENTS, Text("ANNO"), Be32(3), {'a', 'b', 'c'}});
const uint32_t ODD_FORM_SIZE = uint32_t(4 + ODD_CONTENTS.size());

Bytes WithId(Bytes file, const char* id) {
    std::copy(id, id + 4, file.begin());
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ContainerAnswers,
    testing::Values(
        AnswerCase{"empty", {}, RESULT_READ_FAILED},
        AnswerCase{"eleven_bytes", Bytes(PAGE.begin(), PAGE.begin() + 11), RESULT_READ_FAILED},
        AnswerCase{"form_without_chunks", test::RawForm(4, {}), RESULT_READ_FAILED},
        AnswerCase{"single_page", PAGE, RESULT_OK},
        AnswerCase{"odd_form_size_with_pad",
                   test::RawForm(ODD_FORM_SIZE, Concat({ODD_CONTENTS, {0}})), RESULT_OK},
        AnswerCase{"odd_form_size_without_pad", test::RawForm(ODD_FORM_SIZE, ODD_CONTENTS),
                   RESULT_NOT_THIS_FORMAT},
        AnswerCase{"byte_after_form", Concat({PAGE, {0}}), RESULT_NOT_THIS_FORMAT},
        AnswerCase{"form_size_all_ones", test::RawForm(0xFFFFFFFF, PAGE_CONTENTS),
                   RESULT_NOT_THIS_FORMAT},
        AnswerCase{"list", WithId(PAGE, "LIST"), RESULT_UNSUPPORTED_VARIANT},
        AnswerCase{"list_of_wrong_length", Concat({WithId(PAGE, "LIST"), {0, 0}}),
                   RESULT_NOT_THIS_FORMAT},
        AnswerCase{"form_pbm", test::Container("FORM", "PBM ", {PAGE_CONTENTS}),
                   RESULT_NOT_THIS_FORMAT},
        AnswerCase{"riff", WithId(PAGE, "RIFF"), RESULT_NOT_THIS_FORMAT},
        AnswerCase{"cat_without_members", test::Cat({}), RESULT_NO_ILBM_PAGE},
        AnswerCase{
            "cat_of_other_members",
            test::Cat({test::Container("FORM", "8SVX", {test::Chunk("VHDR", Bytes(20))}),
                       test::Container("LIST", "ILBM", {PAGE}),
                       test::Container("CAT ", "ILBM", {PAGE}), test::Chunk("ANNO", Text("note"))}),
            RESULT_NO_ILBM_PAGE}),
    [](const auto& info) { return info.param.name; });

// A CAT of three pages (widths 10, 20, 30) with other members between them and
// a last member after the third page, so the positions tell them apart.
const Bytes THIRD_PAGE = PageOfWidth(30);
const Bytes MIXED_CAT =
    test::Cat({PageOfWidth(10), test::Container("FORM", "8SVX", {test::Chunk("VHDR", Bytes(20))}),
               test::Chunk("JUNK", {}), PageOfWidth(20), test::Chunk("ANNO", Text("note")),
               THIRD_PAGE, test::Chunk("ANNO", Text("end"))});
const int32_t THIRD_PAGE_END = int32_t(MIXED_CAT.size() - test::Chunk("ANNO", Text("end")).size());

struct SelectionCase {
    uint32_t requested;
    uint32_t selected;
    int32_t width;
    int32_t position;
};
// Printed by its fields: the record's padding holds no value.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << "page " << c.requested; }

class CatSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(CatSelection, ReadsTheRequestedOrLastPageAndCountsThemAll) {
    const test::HeaderReading reading = test::ReadHeaderOf(MIXED_CAT, GetParam().requested);
    ASSERT_EQ(reading.answer, RESULT_OK);
    EXPECT_EQ(reading.info.format, FORMAT_ILBM_CAT);
    EXPECT_EQ(reading.info.pageCount, 3);
    EXPECT_EQ(reading.info.pageNumber, GetParam().selected);
    EXPECT_EQ(reading.info.width, GetParam().width);
    EXPECT_EQ(reading.position, GetParam().position);
}

const int32_t CAT_END = int32_t(MIXED_CAT.size());

INSTANTIATE_TEST_SUITE_P(Pages, CatSelection,
                         testing::Values(SelectionCase{0, 1, 10, CAT_END},
                                         SelectionCase{1, 1, 10, CAT_END},
                                         SelectionCase{2, 2, 20, CAT_END},
                                         SelectionCase{3, 3, 30, CAT_END},
                                         SelectionCase{4, 3, 30, THIRD_PAGE_END},
                                         SelectionCase{7, 3, 30, THIRD_PAGE_END},
                                         SelectionCase{0x80000000u, 3, 30, THIRD_PAGE_END},
                                         SelectionCase{0xFFFFFFFFu, 3, 30, THIRD_PAGE_END}));

TEST(SinglePage, IsPageOneOfOneWhateverWasRequested) {
    for (uint32_t requested : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        const test::HeaderReading reading = test::ReadHeaderOf(PAGE, requested);
        ASSERT_EQ(reading.answer, RESULT_OK) << requested;
        EXPECT_EQ(reading.info.format, FORMAT_ILBM);
        EXPECT_EQ(reading.info.pageNumber, 1u);
        EXPECT_EQ(reading.info.pageCount, 1);
    }
}

TEST(CatPages, OnlyTheSelectedPageIsScanned) {
    test::Bmhd sixteenPlanes;
    sixteenPlanes.planes = 16;
    const Bytes broken = test::SimplePage(sixteenPlanes, {});
    const Bytes cat = test::Cat({PAGE, broken, PageOfWidth(48)});
    EXPECT_EQ(test::ReadHeaderOf(cat, 1).answer, RESULT_OK);
    EXPECT_EQ(test::ReadHeaderOf(cat, 1).info.pageCount, 3);
    EXPECT_EQ(test::ReadHeaderOf(cat, 2).answer, RESULT_UNSUPPORTED_VARIANT);
    EXPECT_EQ(test::ReadHeaderOf(cat, 3).info.width, 48);
}

TEST(CatPages, FormatStaysSetWhenTheReadingFails) {
    const test::HeaderReading reading = test::ReadHeaderOf(test::Cat({}));
    EXPECT_EQ(reading.answer, RESULT_NO_ILBM_PAGE);
    EXPECT_EQ(reading.info.format, FORMAT_ILBM_CAT);
    EXPECT_EQ(reading.info.pageCount, 0);
}

// Bytes after the last member, as the CAT's size field counts them: the count
// stops at the offset equal to that size, 8 bytes before the end (7 bytes and
// their pad byte are such 8), or at the end of the file; any other leftover is
// a member header cut short, even after a valid page.
struct LeftoverCase {
    size_t leftover;
    int32_t answer;
};
// Printed by its fields: the record's padding holds no value.
void PrintTo(const LeftoverCase& c, std::ostream* out) {
    *out << c.leftover << " bytes left over, answer " << c.answer;
}

class CatLeftover : public testing::TestWithParam<LeftoverCase> {};

TEST_P(CatLeftover, EndsTheCountOrBreaksIt) {
    const Bytes file = test::CatWithLeftover(PAGE, Bytes(GetParam().leftover, 0));
    const test::HeaderReading reading = test::ReadHeaderOf(file, 1);
    EXPECT_EQ(reading.answer, GetParam().answer);
    if (GetParam().answer == RESULT_OK) {
        EXPECT_EQ(reading.info.pageCount, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CatLeftover,
    testing::Values(LeftoverCase{0, RESULT_OK}, LeftoverCase{8, RESULT_OK},
                    LeftoverCase{1, RESULT_READ_FAILED}, LeftoverCase{2, RESULT_READ_FAILED},
                    LeftoverCase{6, RESULT_READ_FAILED}, LeftoverCase{7, RESULT_OK},
                    LeftoverCase{9, RESULT_READ_FAILED}, LeftoverCase{10, RESULT_READ_FAILED},
                    LeftoverCase{11, RESULT_READ_FAILED}));

TEST(CatPages, EmptyChunkAsTheLastEightBytesEndsTheCount) {
    const Bytes file =
        test::CatWithLeftover(Concat({PAGE, PAGE}), test::ChunkHeaderOnly("JUNK", 0));
    const test::HeaderReading reading = test::ReadHeaderOf(file, 2);
    EXPECT_EQ(reading.answer, RESULT_OK);
    EXPECT_EQ(reading.info.pageCount, 2);
    EXPECT_EQ(reading.position, int32_t(file.size()) - 8);
}

// A member whose end lies beyond what a 32-bit seek reaches refuses the file
// rather than wrapping around to a header already read; a member that merely
// runs past the end of the file ends the count.
struct MemberSizeCase {
    uint32_t sizeField;
    int32_t answer;
};
// Printed by its fields: the record's padding holds no value.
void PrintTo(const MemberSizeCase& c, std::ostream* out) { *out << "size field " << c.sizeField; }

class CatMemberSize : public testing::TestWithParam<MemberSizeCase> {};

TEST_P(CatMemberSize, AfterAValidPage) {
    const Bytes huge = Concat({Text("FORM"), Be32(GetParam().sizeField), Text("ILBM"), Bytes(8)});
    const test::HeaderReading reading = test::ReadHeaderOf(test::Cat({PAGE, huge}), 1);
    EXPECT_EQ(reading.answer, GetParam().answer);
    if (GetParam().answer == RESULT_OK) {
        EXPECT_EQ(reading.info.pageCount, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CatMemberSize,
                         testing::Values(MemberSizeCase{0xFFFFFFFF, RESULT_NOT_THIS_FORMAT},
                                         MemberSizeCase{0xFFFFFFF7, RESULT_NOT_THIS_FORMAT},
                                         MemberSizeCase{0xFFFFFFF8, RESULT_NOT_THIS_FORMAT},
                                         MemberSizeCase{0x80000000, RESULT_NOT_THIS_FORMAT},
                                         MemberSizeCase{0x7FFFFF00, RESULT_OK}));

TEST(CatPages, MembersSmallerThanTheirTypeFieldStillMoveForward) {
    // Sizes 0 and 2 put the next member before the end of the 12 bytes just read.
    const Bytes cat =
        test::Cat({PAGE, test::Chunk("JUNK", {}), test::Chunk("JUNK", {1, 2}), PageOfWidth(40)});
    const test::HeaderReading reading = test::ReadHeaderOf(cat, 2);
    EXPECT_EQ(reading.answer, RESULT_OK);
    EXPECT_EQ(reading.info.pageCount, 2);
    EXPECT_EQ(reading.info.width, 40);
}

TEST(ContainerReading, UnopenedHandleIsAReadFailure) {
    test::HeaderReading reading;
    reading.info.handlerState = &reading.state;
    EXPECT_EQ(ReadContainerHeader(9999, &reading.info), RESULT_READ_FAILED);
}

}  // namespace
