// The connection entry record's clears, copy and compare, in 8-bit and UTF-16 text.
#include <gtest/gtest.h>

#include "dialer/core/Connectoid.h"
#include "dialer/core/Text.h"
#include "host/text.h"

namespace {

// The array reference lets N be deduced from the field itself, so the copy is cut to N - 1
// characters plus the terminator.
template <size_t N>
void Put(TCHAR (&field)[N], LPCTSTR text) {
    lstrcpyn(field, text, static_cast<int>(N));
}

// Clear runs first so that fields not set here have known contents; the values set differ from the
// cleared ones, so a missed clear or copy shows.
Connectoid Filled() {
    Connectoid e;
    e.Clear();
    Put(e.szName, _T("Work"));
    Put(e.szDevice, _T("Sim Modem"));
    Put(e.szDeviceType, _T("modem"));
    Put(e.szPassword, _T("secret"));
    Put(e.szPortName, _T("COM3"));
    Put(e.szLoadedName, _T("Old Work"));
    e.dwControl = 17;
    e.nAdapterSlot = 2;
    e.bActive = 1;
    return e;
}

TEST(ConnectoidTest, ClearsKeepWhatTheyShould) {
    Connectoid e = Filled();
    // Has to come before the full Clear, which empties the two names that must survive here.
    e.ClearPartial();
    EXPECT_EQ(tstring(e.szName), _T("Work"));
    EXPECT_EQ(tstring(e.szLoadedName), _T("Old Work"));
    EXPECT_EQ(tstring(e.szDevice), _T(""));
    EXPECT_EQ(tstring(e.szPassword), _T(""));
    EXPECT_EQ(e.bActive, 0u);
    EXPECT_EQ(e.dwControl, 0xFFFFFFFFu);
    EXPECT_EQ(e.nAdapterSlot, -1);
    e.Clear();
    EXPECT_EQ(tstring(e.szName), _T(""));
    EXPECT_EQ(tstring(e.szLoadedName), _T(""));
}

TEST(ConnectoidTest, CopyLeavesTheDeviceTypeAndCompareLooksAtWhatTheUserEdits) {
    const Connectoid source = Filled();
    Connectoid copy;
    copy.Clear();
    Put(copy.szDeviceType, _T("isdn"));
    copy.CopyFrom(source);
    EXPECT_EQ(tstring(copy.szDeviceType), _T("isdn"));
    EXPECT_EQ(tstring(copy.szPortName), _T("COM3"));
    EXPECT_EQ(copy.nAdapterSlot, 2);
    // The device types still differ here, "isdn" against "modem", so equality also proves that
    // field is ignored.
    EXPECT_TRUE(copy.IsEqual(source));

    // What the dialer fills in itself does not count; what the user typed does, case too.
    copy.bActive = 0;
    copy.szPortName[0] = 0;
    EXPECT_TRUE(copy.IsEqual(source));
    copy.szPassword[0] = 'S';
    EXPECT_FALSE(copy.IsEqual(source));
    // Restores the password, leaving dwControl, 1 against 17, as the difference that must be
    // noticed.
    copy.CopyFrom(source);
    copy.dwControl = 1;
    EXPECT_FALSE(copy.IsEqual(source));
}

}  // namespace
