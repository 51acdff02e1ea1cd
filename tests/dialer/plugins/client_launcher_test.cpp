// oiTOLVHV, the optimisation plug-in for H/PC devices, loaded from the device as the Windows CE
// dialer loads it: it starts the H/PC client (hpcstub under the client's device path) unless a
// window titled exactly "Halvoran" is up, and closes the first such window after the hang-up.
// Also the non-virtual operations that every optimisation plug-in inherits.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "support/device_fixture.h"
#include "support/registry.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::LibDir;
using Loader = plugin_test::PluginLoader<ce::COptimizationInterface>;

constexpr char16_t kPluginKey[] = u"Optimization\\oiTOLVHV";

// The top-level windows of the device titled exactly "Halvoran", in the system's order.
std::vector<HWND> ClientWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            WCHAR title[64] = {};
            GetWindowTextW(window, title, 64);
            if (std::u16string(title) == u"Halvoran")
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class ClientLauncherTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        std::filesystem::create_directories(Fs("Program Files/Corvex Dialer"));
        std::filesystem::copy_file(LibDir() / "oiTOLVHV.so",
                                   Fs("Program Files/Corvex Dialer/oiTOLVHV.dll"));
        Loader::Register(kPluginKey, u"\\Program Files\\Corvex Dialer\\oiTOLVHV.dll");
        std::filesystem::create_directories(Fs("Program Files/Halvoran"));
        std::ofstream(Fs("Program Files/Halvoran/Halvoran HPC.exe"))
            << "#host-program\n"
            << (BinDir() / "hpcstub").string() << "\n";
        plugin_ = loader_.Load(kPluginKey);
        ASSERT_NE(plugin_, nullptr);
    }
    void TearDown() override {
        // No client outlives its test.
        for (HWND window : ClientWindows()) DestroyWindow(window);
        EXPECT_TRUE(testing_support::WaitFor([&] { return Count("end") == Count("start"); }));
        ModulePathTest::TearDown();
    }

    // How many windows the client opens.
    void ClientOpens(DWORD windows) {
        testing_support::registry::SetDword(u"Software\\HpcStub", u"Windows", windows,
                                            HKEY_LOCAL_MACHINE);
    }
    // How many clients started, or ended.
    int Count(const std::string& what) const {
        std::ifstream in(Fs("hpcstub.log"));
        int count = 0;
        for (std::string word, pid; in >> word >> pid;) count += word == what;
        return count;
    }

    Loader loader_;
    ce::COptimizationInterface* plugin_ = nullptr;
};

TEST_F(ClientLauncherTest, StartRunsTheClientOnceAndStopEndsIt) {
    ClientOpens(1);
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    ASSERT_TRUE(testing_support::WaitFor([] { return ClientWindows().size() == 1; }));
    // Its window is up: nothing more starts.
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    for (int (ce::COptimizationInterface::*call)() :
         {&ce::COptimizationInterface::GetStartResult, &ce::COptimizationInterface::Reserved3,
          &ce::COptimizationInterface::QueryState, &ce::COptimizationInterface::Reserved5,
          &ce::COptimizationInterface::PrepareStop}) {
        EXPECT_EQ((plugin_->*call)(), 0);
    }
    EXPECT_EQ(ClientWindows().size(), 1u);

    // Unload stops it as the hang-up does: the window closes and the client ends.
    EXPECT_EQ(plugin_->Unload(), 0);
    EXPECT_TRUE(ClientWindows().empty());
    EXPECT_TRUE(testing_support::WaitFor([&] { return Count("end") == 1; }));
    EXPECT_EQ(plugin_->Stop(), 0);
    EXPECT_EQ(Count("start"), 1);

    // Deleting the object unloads nothing: the library's code is still there to make another.
    loader_.Release();
    auto make = reinterpret_cast<ce::GetOptimizationInterfaceProc>(
        GetProcAddress(loader_.Module(), "GetInterface"));
    ASSERT_NE(make, nullptr);
    ce::COptimizationInterface* again = make();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Stop(), 0);
    delete again;
}

// Only a title equal to "Halvoran", letter case included, counts; the window's class does not.
TEST_F(ClientLauncherTest, OnlyTheExactTitleCounts) {
    ClientOpens(0);
    std::vector<HWND> others;
    for (const char16_t* title : {u"halvoran", u"HALVORAN", u"Halvoran HPC", u"Halvoran ", u""})
        others.push_back(testing_support::MakeWindow(u"ClientLauncherOther", DefWindowProcW, title,
                                                     WS_OVERLAPPED, 100, 50));
    // A client that opens no window is started again by the next Start.
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    EXPECT_TRUE(testing_support::WaitFor([&] { return Count("end") == 2; }));

    HWND client = testing_support::MakeWindow(u"SomeOtherClass", DefWindowProcW, u"Halvoran",
                                              WS_OVERLAPPED, 100, 50);
    ASSERT_NE(client, 0u);
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    // Stop closes it, whoever made it; then Start starts the program again.
    EXPECT_EQ(plugin_->Stop(), 0);
    EXPECT_FALSE(IsWindow(client));
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    EXPECT_TRUE(testing_support::WaitFor([&] { return Count("end") == 3; }));
    EXPECT_EQ(Count("start"), 3);
    for (HWND other : others) EXPECT_TRUE(IsWindow(other));
    for (HWND other : others) DestroyWindow(other);
}

TEST_F(ClientLauncherTest, StopClosesOnlyTheFirstOfTwo) {
    ClientOpens(2);
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    ASSERT_TRUE(testing_support::WaitFor([] { return ClientWindows().size() == 2; }));
    const std::vector<HWND> before = ClientWindows();
    EXPECT_EQ(plugin_->Stop(), 0);
    EXPECT_EQ(ClientWindows(), std::vector<HWND>{before[1]});
    EXPECT_EQ(Count("end"), 0);
    EXPECT_EQ(plugin_->Stop(), 0);
    EXPECT_TRUE(ClientWindows().empty());
    EXPECT_TRUE(testing_support::WaitFor([&] { return Count("end") == 1; }));
}

TEST_F(ClientLauncherTest, AMissingClientIsNotInstalled) {
    std::filesystem::remove(Fs("Program Files/Halvoran/Halvoran HPC.exe"));
    EXPECT_EQ(plugin_->Start(nullptr), ce::kOptimizationNotInstalled);
    EXPECT_EQ(plugin_->Stop(), 0);
    // The program back, the next Start succeeds.
    std::ofstream(Fs("Program Files/Halvoran/Halvoran HPC.exe"))
        << "#host-program\n"
        << (BinDir() / "hpcstub").string() << "\n";
    ClientOpens(0);
    EXPECT_EQ(plugin_->Start(nullptr), 0);
    EXPECT_TRUE(testing_support::WaitFor([&] { return Count("end") == 1; }));
}

// What every optimisation plug-in inherits: Unload's order, and the texts of its errors.
class RecordingPlugin : public ce::COptimizationInterface {
public:
    RecordingPlugin(HINSTANCE resources, int prepareStop) : prepareStop_(prepareStop) {
        m_hResources = resources;
    }
    int Start(Connectoid*) override { return 0; }
    int GetStartResult() override { return 0; }
    int Reserved3() override { return 0; }
    int QueryState() override { return 0; }
    int Reserved5() override { return 0; }
    int PrepareStop() override {
        calls += "PrepareStop ";
        m_lastError = prepareStop_;
        return prepareStop_;
    }
    int Stop() override {
        calls += "Stop ";
        return 0;
    }
    void SetLastError(LONG error) { m_lastError = error; }

    std::string calls;

private:
    int prepareStop_;
};

class OptimizationInterfaceTest : public testing_support::ModulePathTest {};

TEST_F(OptimizationInterfaceTest, UnloadAndErrorTexts) {
    HMODULE resources = LoadLibraryW(u"ceDialRes001.dll");
    ASSERT_NE(resources, 0u);
    RecordingPlugin stops(resources, 0), refuses(resources, -7);
    EXPECT_EQ(stops.Unload(), 0);
    EXPECT_EQ(stops.calls, "PrepareStop Stop ");
    EXPECT_EQ(refuses.Unload(), -7);
    EXPECT_EQ(refuses.calls, "PrepareStop ");

    CString text;
    refuses.SetLastError(260 - 5100);  // string 5100 + last error: 260
    EXPECT_EQ(refuses.GetErrorText(text), 260 - 5100);
    CString locked;
    ASSERT_GT(LoadStringW(resources, 260, locked.GetBuffer(255), 256), 0);
    locked.ReleaseBuffer();
    EXPECT_EQ(text, locked);
    refuses.SetLastError(ce::kOptimizationNotInstalled);  // no string 5002
    EXPECT_EQ(refuses.GetErrorText(text), ce::kOptimizationNotInstalled);
    EXPECT_EQ(text, u"An unknown error has occurred");
    FreeLibrary(resources);
}

}  // namespace
