// A framework program for the application object's tests, built once per framework build
// (afxapp, afxuapp). Its first argument says what InitInstance does:
//   false  answers FALSE;
//   true   makes a modeless dialog its main window, posts the Escape key to it and answers
//          TRUE, so the loop runs until the dialog's end has ended it.
// Each step is printed, one line each, with the exit code set by ExitInstance.
#include <cstdio>

#include "afx/afxwin.h"
#include "afxtest_ids.h"

namespace {

void Say(const char* line) {
    printf("%s\n", line);
    fflush(stdout);
}

class CMainDialog : public CDialog {
protected:
    void OnCancel() override {
        Say("OnCancel");
        DestroyWindow();
    }
    void PostNcDestroy() override { Say("PostNcDestroy"); }
};

class CTestApp : public CWinApp {
public:
    ~CTestApp() override { Say("~CTestApp"); }

    BOOL InitInstance() override {
        Say("InitInstance");
        Enable3dControls();
        if (CString(m_lpCmdLine) != _T("true")) return FALSE;
        HMODULE resources = LoadLibraryW(u"AfxTest.dll");
        if (resources == 0) {
            Say("no AfxTest module");
            return FALSE;
        }
        AfxSetResourceHandle(resources);
        if (!dialog_.Create(IDD_AFXMAIN)) {
            Say("no dialog");
            return FALSE;
        }
        m_pMainWnd = &dialog_;
        // Escape reaches the modeless dialog only through the loop's keyboard handling.
        HWND focus = ::GetFocus();
        PostMessageW(focus != 0 ? focus : dialog_.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        return TRUE;
    }

    int Run() override {
        Say("Run");
        return CWinApp::Run();
    }

    int ExitInstance() override {
        Say(m_pMainWnd == nullptr ? "ExitInstance" : "ExitInstance with a main window");
        return CWinApp::ExitInstance() + 3;
    }

private:
    CMainDialog dialog_;
};

CTestApp theApp;

}  // namespace
