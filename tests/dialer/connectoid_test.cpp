// The connection entry record's clears, copy and compare.
#include <gtest/gtest.h>

#include "dialer/core/Connectoid.h"
#include "host/text.h"

namespace {

Connectoid Filled() {
    Connectoid e;
    e.Clear();
    lstrcpynA(e.szName, "Work", sizeof e.szName);
    lstrcpynA(e.szDevice, "Sim Modem", sizeof e.szDevice);
    lstrcpynA(e.szDeviceType, "modem", sizeof e.szDeviceType);
    lstrcpynA(e.szPassword, "secret", sizeof e.szPassword);
    lstrcpynA(e.szPortName, "COM3", sizeof e.szPortName);
    lstrcpynA(e.szLoadedName, "Old Work", sizeof e.szLoadedName);
    e.dwControl = 17;
    e.nAdapterSlot = 2;
    e.bActive = 1;
    return e;
}

TEST(ConnectoidTest, ClearsKeepWhatTheyShould) {
    Connectoid e = Filled();
    e.ClearPartial();
    EXPECT_STREQ(e.szName, "Work");
    EXPECT_STREQ(e.szLoadedName, "Old Work");
    EXPECT_STREQ(e.szDevice, "");
    EXPECT_STREQ(e.szPassword, "");
    EXPECT_EQ(e.bActive, 0u);
    EXPECT_EQ(e.dwControl, 0xFFFFFFFFu);
    EXPECT_EQ(e.nAdapterSlot, -1);
    e.Clear();
    EXPECT_STREQ(e.szName, "");
    EXPECT_STREQ(e.szLoadedName, "");
}

TEST(ConnectoidTest, CopyLeavesTheDeviceTypeAndCompareLooksAtWhatTheUserEdits) {
    const Connectoid source = Filled();
    Connectoid copy;
    copy.Clear();
    lstrcpynA(copy.szDeviceType, "isdn", sizeof copy.szDeviceType);
    copy.CopyFrom(source);
    EXPECT_STREQ(copy.szDeviceType, "isdn");
    EXPECT_STREQ(copy.szPortName, "COM3");
    EXPECT_EQ(copy.nAdapterSlot, 2);
    EXPECT_TRUE(copy.IsEqual(source));

    // What the dialer fills in itself does not count; what the user typed does, case too.
    copy.bActive = 0;
    copy.szPortName[0] = 0;
    EXPECT_TRUE(copy.IsEqual(source));
    copy.szPassword[0] = 'S';
    EXPECT_FALSE(copy.IsEqual(source));
    copy.CopyFrom(source);
    copy.dwControl = 1;
    EXPECT_FALSE(copy.IsEqual(source));
}

}  // namespace
