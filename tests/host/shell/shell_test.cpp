// The shell's special folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/base.h"
#include "host/shell.h"
#include "support/device_fixture.h"

namespace {

using ShellTest = testing_support::DeviceTest;

// The folder is removed first, so the two calls differ only in their last argument: with FALSE the
// path comes back and nothing is created, with TRUE the directory must also exist on disk.
TEST_F(ShellTest, PersonalFolder) {
    std::filesystem::remove(Fs("My Documents"));
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(0, path, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(std::u16string(path), u"\\My Documents");
    EXPECT_FALSE(std::filesystem::exists(Fs("My Documents")));
    ASSERT_TRUE(SHGetSpecialFolderPathW(0, path, CSIDL_PERSONAL, TRUE));
    EXPECT_TRUE(std::filesystem::is_directory(Fs("My Documents")));
}

}  // namespace
