// The version-resource reader: a module's file version, or a failure that leaves the caller's
// words as they were.
#include "Shell.h"
#include "host/win32.h"
#include "support/platform_fixture.h"

namespace {

class FileVersionTest : public platform_tests::PlatformTest {};

TEST_F(FileVersionTest, ReadsTheFileVersionOfAModule) {
    HMODULE plat = LoadLibraryW(u"PocketPlat.dll");
    ASSERT_NE(plat, 0u) << GetLastError();
    CResultError pair;
    // Recognisable fill values, so the test can tell a word that was written from one left alone.
    DWORD ms = 0xDEAD, ls = 0xBEEF;
    EXPECT_EQ(GetFileVersion(plat, &ms, &ls, pair), 0u);
    EXPECT_EQ(pair.GetResult(), 0u);
    // Each word packs two 16-bit numbers, the higher one first.
    EXPECT_EQ(ms, 0x00040002u);  // 4.2
    EXPECT_EQ(ls, 0x00010006u);  // .1.6
    FreeLibrary(plat);
}

TEST_F(FileVersionTest, AModuleWithoutVersionIsAFailureNotSuccess) {
    HMODULE lacking = LoadLibraryW(u"PlatLacking.dll");
    ASSERT_NE(lacking, 0u) << GetLastError();
    CResultError pair;
    DWORD ms = 0xDEAD, ls = 0xBEEF;
    EXPECT_NE(GetFileVersion(lacking, &ms, &ls, pair), 0u);
    // The failure is reported twice, as the nonzero return value and in the pair, so a caller may
    // look at either.
    EXPECT_EQ(pair.GetResult(), VERSION_NOT_FOUND);
    EXPECT_EQ(ms, 0xDEADu);
    EXPECT_EQ(ls, 0xBEEFu);
    FreeLibrary(lacking);
}

}  // namespace
