// The client's refusal of a platform library it cannot use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "PlatformDll.h"
#include "host/win32.h"
#include "support/platform_fixture.h"

namespace {

// Drives CPlatformDll::LoadPlatform with three stored library names: one that does not exist, one
// whose library lacks a function, and an empty one. Each test stores the name first, because the
// load depends on it, then checks the result, the module handle and the log of message boxes.
// Module handles looked up afterwards show who still holds the library.
class PlatformBindingTest : public platform_tests::PlatformTest {
protected:
    // Every box is answered OK at once, so nothing waits for a person.
    void SetUp() override {
        PlatformTest::SetUp();
        SetAnswers("OK\nOK\n");
    }
};

TEST_F(PlatformBindingTest, MissingLibraryIsReportedWithItsName) {
    SetPlatformName(u"NoSuchPlat.dll");
    CPlatformDll dll;
    EXPECT_EQ(dll.LoadPlatform(), PLATFORM_LOAD_FAILED);
    EXPECT_EQ(dll.Module(), 0u);
    const std::string log = UiLog();
    EXPECT_NE(log.find("owner=0x00000000 caption=\"NoSuchPlat.dll\" "
                       "text=\"Error: Cannot load Platform DLL\" style=0x00000000 answer=1"),
              std::string::npos)
        << log;
}

TEST_F(PlatformBindingTest, LibraryLackingOneFunctionIsRefusedAndFreedOnce) {
    // A reference of our own shows whether the binding frees the library exactly once.
    HMODULE ours = LoadLibraryW(u"PlatLacking.dll");
    ASSERT_NE(ours, 0u);
    SetPlatformName(u"PlatLacking.dll");
    {
        CPlatformDll dll;
        EXPECT_EQ(dll.LoadPlatform(), PLATFORM_LOAD_FAILED);
        EXPECT_EQ(dll.Module(), 0u);
        const std::string log = UiLog();
        EXPECT_NE(log.find("caption=\"PlatLacking.dll\" text=\"Error: Platform DLL not "
                           "compatible\" style=0x00000000 answer=1"),
                  std::string::npos)
            << log;
        // The library was found, so only the compatibility box may appear, not the one for a
        // failed load.
        EXPECT_EQ(log.find("Cannot load"), std::string::npos);
    }
    // Our reference makes the count 1 and the binding's load 2; one free brings it back to 1. A
    // second free would already have unloaded the library here, while a forgotten one would keep
    // it loaded after our FreeLibrary below.
    EXPECT_EQ(GetModuleHandleW(u"PlatLacking.dll"), ours);
    EXPECT_TRUE(FreeLibrary(ours));
    EXPECT_EQ(GetModuleHandleW(u"PlatLacking.dll"), 0u);
}

TEST_F(PlatformBindingTest, EmptyNameLoadsTheDefaultAndTheObjectFreesIt) {
    SetPlatformName(u"");
    {
        CPlatformDll dll;
        ASSERT_EQ(dll.LoadPlatform(), 0);
        EXPECT_EQ(GetModuleHandleW(u"PocketPlat.dll"), dll.Module());
    }
    // The lookup inside the block took no reference, so the destructor's free was the last.
    EXPECT_EQ(GetModuleHandleW(u"PocketPlat.dll"), 0u);
    EXPECT_EQ(UiLog(), "");
}

}  // namespace
