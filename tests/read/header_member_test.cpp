// ReadNextChunkHeader: one CAT member's header, its kind and its distance to
// the member's end.
#include <gtest/gtest.h>

#include <string>

#include "frame/protocol/result_codes.h"
#include "tests/read/header_probe.h"

namespace {

using test::Be32;
using test::Bytes;
using test::Concat;
using test::Text;

struct MemberCase {
    std::string name;
    Bytes bytes;
    int32_t kind;
    int64_t remaining;  // checked for kinds 1 to 3
};

// GoogleTest prints a failing case's parameter through this operator; without it the output would
// be a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const MemberCase& c) { return out << c.name; }

class MemberHeaders : public testing::TestWithParam<MemberCase> {};

TEST_P(MemberHeaders, AreClassifiedWithTheirRemainingSize) {
    const MemberCase& c = GetParam();
    test::TempDir dir;
    test::KernelFile opened(dir.Write("members", c.bytes));
    int64_t remaining = -12345;
    EXPECT_EQ(ReadNextChunkHeader(opened.handle(), &remaining), c.kind);
    // The distance is compared only when a whole header was read; end of file and read failure
    // leave it unchecked.
    if (c.kind >= MEMBER_FORM_ILBM && c.kind <= MEMBER_FORM_OTHER) {
        EXPECT_EQ(remaining, c.remaining);
    }
    // At most the 12 header bytes are consumed, and a shorter file is read to its end:
    // eleven_bytes leaves the position at 11.
    EXPECT_EQ(opened.Position(), int32_t(std::min<size_t>(c.bytes.size(), 12)));
}

Bytes Member(const char* id, uint32_t size, const char* type) {
    return Concat({Text(std::string(id, 4)), Be32(size), Text(std::string(type, 4))});
}

// The distance is the size rounded up to even, less the 4 type bytes already read: 101 gives 102 -
// 4 = 98. An empty chunk gives -4, which leads back to the following chunk, whose id was read as
// the type. 0xFFFFFFFF rounds up to 2^32, so the distance needs 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Members, MemberHeaders,
    testing::Values(
        MemberCase{"end_of_file", {}, MEMBER_END, 0},
        MemberCase{"one_byte", {'F'}, RESULT_READ_FAILED, 0},
        MemberCase{"eleven_bytes", Bytes(11, 0), RESULT_READ_FAILED, 0},
        MemberCase{"form_ilbm", Member("FORM", 100, "ILBM"), MEMBER_FORM_ILBM, 96},
        MemberCase{"odd_size_rounds_up", Member("FORM", 101, "ILBM"), MEMBER_FORM_ILBM, 98},
        MemberCase{"form_of_other_type", Member("FORM", 20, "8SVX"), MEMBER_FORM_OTHER, 16},
        MemberCase{"lower_case_form", Member("form", 20, "ILBM"), MEMBER_NOT_FORM, 16},
        MemberCase{"list", Member("LIST", 10, "ILBM"), MEMBER_NOT_FORM, 6},
        MemberCase{"empty_chunk", Concat({Text("JUNK"), Be32(0), Text("next")}), MEMBER_NOT_FORM,
                   -4},
        MemberCase{"size_all_ones", Member("FORM", 0xFFFFFFFF, "ILBM"), MEMBER_FORM_ILBM,
                   0x100000000ll - 4}),
    [](const auto& info) { return info.param.name; });

// No file was opened as handle 9999, so the read itself fails; that must stay distinct from the
// empty read that means MEMBER_END.
TEST(MemberHeader, ReadErrorIsAReadFailure) {
    int64_t remaining = 0;
    EXPECT_EQ(ReadNextChunkHeader(9999, &remaining), RESULT_READ_FAILED);
}

}  // namespace
