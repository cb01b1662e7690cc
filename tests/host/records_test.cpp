// The host records' layouts are checked at compile time by host_records.h;
// this test pins the sizes a host allocates.
#include <gtest/gtest.h>

#include "host/host_records.h"

TEST(HostRecords, SizesFollowThePointerRule) {
    const size_t widen = sizeof(void*) - 4;
    EXPECT_EQ(sizeof(InfoRequest), 0x40 + widen * 1);
    EXPECT_EQ(sizeof(HostFileInfo), 0x80u);
    EXPECT_EQ(sizeof(LoadRequest), 0x80 + widen * 5);
    EXPECT_EQ(sizeof(SaveRequest), 0x600 + widen * 7);
    EXPECT_EQ(sizeof(DeleteRequest), 0x08 + widen * 1);
    EXPECT_EQ(sizeof(HostBitmap), 0x40 + widen * 2);
}
