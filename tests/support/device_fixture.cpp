#include "device_fixture.h"

#include <cstdlib>

#include "host/device.h"
#include "host/timeapi.h"

namespace testing_support {

void DeviceTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hvdev-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    device_ = pattern;
    if (const char* old = std::getenv("HOST_DEVICE")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("HOST_DEVICE", device_.c_str(), 1);
    ASSERT_TRUE(host::InitDevice(device_));
}

void DeviceTest::TearDown() {
    host::UseRealClock();
    if (hadPrevious_) {
        setenv("HOST_DEVICE", previous_.c_str(), 1);
    } else {
        unsetenv("HOST_DEVICE");
    }
    std::error_code ec;
    std::filesystem::remove_all(device_, ec);
}

std::filesystem::path BinDir() {
    return HOST_TEST_BIN_DIR;
}
std::filesystem::path LibDir() {
    return HOST_TEST_LIB_DIR;
}

}  // namespace testing_support
