// A device with the window tests' resource module (DlgTest.dll) of this build loaded: its
// dialogs, bitmaps, icons and menus. Skipped without a display.
#pragma once

#include "host/win32.h"
#include "support/device_fixture.h"

class DlgTestModuleTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        ModulePathTest::SetUp();
        module_ = LoadLibraryW(u"DlgTest.dll");
        ASSERT_NE(module_, 0u);
    }
    void TearDown() override {
        if (module_ != 0) FreeLibrary(module_);
        ModulePathTest::TearDown();
    }

    HMODULE module_ = 0;
};
