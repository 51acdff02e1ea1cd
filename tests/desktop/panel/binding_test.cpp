// The panel's bindings of HVCache and HVShare: where each library is sought (the system's
// search, and the client's own folder named by its settings), what a missing export or a
// failing HVShare_Init leaves, and the debugger lines that say so. The module path of the build
// is not set: only the device's folders can give the libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CacheAPI.h"
#include "ShareAPI.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

namespace fs = std::filesystem;
namespace reg = testing_support::registry;
using testing_support::LibDir;

constexpr char16_t kClientKey[] = u"SOFTWARE\\Halvoran\\Client\\hvclient";
constexpr const char* kClientFolder = "C/Program Files/Halvoran/Client";

struct Where {
    const char* what;
    const char* file;              // below the device's fs/, or null: none placed
    const char16_t* systemDir;     // SystemDirectory, or null
    const char16_t* dataDir;       // DataDirectory, or null
    const char* currentDirectory;  // or null
    HRESULT result;
};

class BindingTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        unsetenv("HOST_MODULE_PATH");
        SetProfile("Device", "Platform", "Windows");
    }

    // Places a built library into the device under another name.
    void Place(const std::string& built, const std::string& deviceFile) {
        fs::path to = Fs(deviceFile);
        fs::create_directories(to.parent_path());
        fs::copy_file(LibDir() / built, to, fs::copy_options::overwrite_existing);
    }
    static void SetClient(const char16_t* name, const char16_t* text) {
        reg::SetString(kClientKey, name, text, HKEY_LOCAL_MACHINE);
    }
    // A drive C: holding only the row's library, the row's settings and current directory.
    bool Arrange(const Where& row, const std::string& built) {
        fs::remove_all(Fs("C"));
        fs::create_directories(Fs("C"));
        reg::DeleteKey(kClientKey, HKEY_LOCAL_MACHINE);
        if (row.file) Place(built, row.file);
        if (row.systemDir) SetClient(u"SystemDirectory", row.systemDir);
        if (row.dataDir) SetClient(u"DataDirectory", row.dataDir);
        return SetCurrentDirectoryA(row.currentDirectory ? row.currentDirectory : "C:\\");
    }
};

// HVCache: the plain name (the desktop's Windows folder), else SystemDirectory, else the Client
// folder beside DataDirectory's "\Data", else "Client" below the current directory.
TEST_F(BindingTest, CacheIsSoughtByNameThenInTheClientFolder) {
    const Where rows[] = {
        {"nowhere", nullptr, nullptr, u"C:\\Program Files\\Halvoran\\Data", nullptr, E_FAIL},
        {"plain name", "C/Windows/HVCache.dll", nullptr, nullptr, nullptr, S_OK},
        {"beside Data", "C/Program Files/Halvoran/Client/HVCache.dll", nullptr,
         u"C:\\Program Files\\Halvoran\\Data", nullptr, S_OK},
        {"below Data", "C/Halvoran/Client/HVCache.dll", nullptr, u"C:\\Halvoran\\Data\\Cache",
         nullptr, S_OK},
        {"SystemDirectory", "C/Client2/HVCache.dll", u"C:\\Client2",
         u"C:\\Program Files\\Halvoran\\Data", nullptr, S_OK},
        {"SystemDirectory first", "C/Program Files/Halvoran/Client/HVCache.dll", u"C:\\Elsewhere",
         u"C:\\Program Files\\Halvoran\\Data", nullptr, E_FAIL},
        {"no Data in DataDirectory", "C/Program Files/Halvoran/Client/HVCache.dll", nullptr,
         u"C:\\Program Files\\Halvoran\\Cache", "C:\\Program Files\\Halvoran", S_OK},
        {"no settings", "C/Program Files/Halvoran/Client/HVCache.dll", nullptr, nullptr,
         "C:\\Program Files\\Halvoran\\Client", E_FAIL},
    };
    for (const Where& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Arrange(row, "HVCache.so"));
        testing::internal::CaptureStderr();
        HRESULT result = CCacheAPI::Init();
        int shut = CCacheAPI::McCacheShutdown();
        CCacheAPI::UnLoadHVCacheDll();
        std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, row.result);
        std::string expected = "CCacheAPI::Init\nCCacheAPI::LoadHVCacheDll\n";
        if (row.result != S_OK) expected += "CCacheAPI::LoadHVCacheDll error\n";
        expected += "CCacheAPI::McCacheShutdown\nCCacheAPI::UnLoadHVCacheDll\n";
        EXPECT_EQ(lines, expected);
        // Bound, the library's shutdown of a cache never opened answers 0; unbound, 1.
        EXPECT_EQ(shut, row.result == S_OK ? 0 : 1);
    }
}

// An HVCache without one of its twenty exports is freed and not bound.
TEST_F(BindingTest, CacheWithoutAnExportIsNotBound) {
    Place("HVCacheNoGenPage.so", std::string(kClientFolder) + "/HVCache.dll");
    SetClient(u"DataDirectory", u"C:\\Program Files\\Halvoran\\Data");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CCacheAPI::Init(), E_FAIL);
    McCacheConfig config{"C:\\Cache", 1000, 1000};
    EXPECT_EQ(CCacheAPI::McCacheInit(&config), 1);
    CCacheAPI::UnLoadHVCacheDll();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CCacheAPI::Init\nCCacheAPI::LoadHVCacheDll\n"
              "CCacheAPI::LoadHVCacheDll GetProcAddress error\nCCacheAPI::McCacheInit\n"
              "CCacheAPI::UnLoadHVCacheDll\n");
    EXPECT_FALSE(fs::exists(Fs("C/Cache")));  // nothing reached the library
}

// HVShare: the client folder first, then the plain name.
TEST_F(BindingTest, ShareIsSoughtInTheClientFolderFirst) {
    const Where rows[] = {
        {"nowhere", nullptr, nullptr, u"C:\\Program Files\\Halvoran\\Data", nullptr, E_FAIL},
        {"plain name", "C/Windows/HVShare.dll", nullptr, nullptr, nullptr, S_OK},
        {"beside Data", "C/Program Files/Halvoran/Client/HVShare.dll", nullptr,
         u"C:\\Program Files\\Halvoran\\Data", nullptr, S_OK},
        {"SystemDirectory", "C/Client2/HVShare.dll", u"C:\\Client2", nullptr, nullptr, S_OK},
    };
    for (const Where& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Arrange(row, "HVShare.so"));
        testing::internal::CaptureStderr();
        HRESULT result = CShareAPI::Init();
        int running = CShareAPI::IsClientRunning();
        int mode = CShareAPI::GetOperatingMode();
        CShareAPI::UnLoadHVShareDll();
        std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(running, 0);  // no client runs: its mode is 0 in a fresh section
        EXPECT_EQ(mode, row.result == S_OK ? 0 : 5);
        std::string expected = "CShareAPI::Init\nCShareAPI::LoadHVShareDll\n";
        std::string checked = row.result == S_OK ? "CShareAPI::m_bInit = TRUE\n" : "";
        if (row.result != S_OK) expected += "CShareAPI::LoadHVShareDll error\n";
        expected += "CShareAPI::IsClientRunning\n" + checked + "CShareAPI::GetOperatingMode\n" +
                    checked + "CShareAPI::UnLoadHVShareDll\n";
        EXPECT_EQ(lines, expected);
    }
}

// The client folder's library is taken even when the plain name would find another; an
// HVShare_Init that fails leaves it loaded and never called again.
TEST_F(BindingTest, FailingShareInitIsNeverCalledAgain) {
    Place("HVShare.so", "C/Windows/HVShare.dll");
    Place("FailingShare.so", std::string(kClientFolder) + "/HVShare.dll");
    SetClient(u"DataDirectory", u"C:\\Program Files\\Halvoran\\Data");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CShareAPI::Init(), E_OUTOFMEMORY);
    EXPECT_FALSE(CShareAPI::m_bInit);
    EXPECT_EQ(CShareAPI::GetOperatingMode(), 5);
    EXPECT_EQ(CShareAPI::IsClientRunning(), 0);
    CShareAPI::UnLoadHVShareDll();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CShareAPI::Init\nCShareAPI::LoadHVShareDll\nCShareAPI::GetOperatingMode\n"
              "CShareAPI::IsClientRunning\nCShareAPI::UnLoadHVShareDll\n");
    // Still loaded after the unload, and none of its other exports was called.
    HMODULE share = LoadLibraryA("C:\\Program Files\\Halvoran\\Client\\HVShare.dll");
    ASSERT_NE(share, 0u);
    auto calls = reinterpret_cast<int (*)()>(GetProcAddress(share, "FixtureShareCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 0);
    FreeLibrary(share);
    FreeLibrary(share);  // the reference the panel kept
}

// An HVShare without the nine exports is freed again.
TEST_F(BindingTest, ShareWithoutItsExportsIsNotBound) {
    Place("HVCache.so", std::string(kClientFolder) + "/HVShare.dll");
    SetClient(u"DataDirectory", u"C:\\Program Files\\Halvoran\\Data");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CShareAPI::Init(), E_FAIL);
    EXPECT_EQ(CShareAPI::GetOperatingMode(), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CShareAPI::Init\nCShareAPI::LoadHVShareDll\nCShareAPI::LoadHVShareDll error2\n"
              "CShareAPI::GetOperatingMode\n");
}

}  // namespace
