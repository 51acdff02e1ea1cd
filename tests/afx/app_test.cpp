// The application object's life, in a program (InitInstance's answer decides whether the
// message loop runs) and in a plug-in library (constructed at load, destroyed at unload), and
// CString objects made, changed and freed on both sides of a library boundary.
#include <gtest/gtest.h>

#include "afx_support.h"
#include "modules/afxplug.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using afx_testing::Utf8;

class AfxAppTest : public testing_support::ModulePathTest {};

TEST_F(AfxAppTest, InitInstanceFalseEndsWithoutAMessageLoop) {
    auto r = testing_support::RunProcess(
        {(testing_support::BinDir() / afx_testing::kAppProgram).string(), "false"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, "InitInstance\nExitInstance\n~CTestApp\n") << r.err;
}

TEST_F(AfxAppTest, InitInstanceTrueRunsTheLoopUntilTheMainWindowIsGone) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    auto r = testing_support::RunProcess(
        {(testing_support::BinDir() / afx_testing::kAppProgram).string(), "true"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, "InitInstance\nRun\nOnCancel\nPostNcDestroy\nExitInstance\n~CTestApp\n")
        << r.err;
}

TEST_F(AfxAppTest, StringsCrossThePluginBoundaryAndItsAppLivesWhileItIsLoaded) {
    ASSERT_EQ(AfxGetApp(), nullptr);  // the test program has no application object
    HMODULE plugin = LoadLibraryW(afx_testing::kPlugin);
    ASSERT_NE(plugin, 0u);
    ASSERT_NE(AfxGetApp(), nullptr);
    EXPECT_EQ(Utf8(AfxGetApp()->m_pszAppName), "TextPlugin");
    auto get = reinterpret_cast<GetInterfaceFn>(GetProcAddress(plugin, "GetInterface"));
    auto release = reinterpret_cast<ReleaseInterfaceFn>(GetProcAddress(plugin, "ReleaseInterface"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(release, nullptr);

    ITextPlugin* p = get();
    ASSERT_NE(p, nullptr);
    // Made here, grown and replaced there, freed here; long enough to live on the heap.
    CString text(_T('a'), 300);
    p->Decorate(text);
    EXPECT_EQ(text.GetLength(), 302);
    EXPECT_EQ(Utf8(text.Left(3)), "[AA");
    EXPECT_EQ(Utf8(text.Right(2)), "A]");
    // Made there, changed and freed here.
    CString made = p->Make(500);
    EXPECT_EQ(made.GetLength(), 508);
    EXPECT_EQ(Utf8(made.Left(9)), "item 500.");
    made += _T("!");
    CStringArray items;
    items.Add(_T("zero"));
    p->Fill(items);
    ASSERT_EQ(items.GetSize(), 4);
    EXPECT_EQ(Utf8(items[3]), "three");
    items.RemoveAll();
    EXPECT_EQ(Utf8(p->AppName()), "TextPlugin");
    // Deleted through its virtual destructor from this side, as the dialer may.
    delete p;
    release(get());
    release(nullptr);

    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_EQ(AfxGetApp(), nullptr);
}

}  // namespace
