// The class framework's test plug-in, built once per framework build (AfxPlug.so, AfxPlugU.so).
// Its application object is constructed when the library is loaded and destroyed when it is
// unloaded.
#include "afxplug.h"

namespace {

class CPlugApp : public CWinApp {
public:
    CPlugApp() : CWinApp(_T("TextPlugin")) {}
};

CPlugApp thePlugApp;

class CTextPlugin : public ITextPlugin {
public:
    void Decorate(CString& text) override {
        text = _T("[") + text + _T("]");
        text.MakeUpper();
    }
    CString Make(int n) override {
        CString text;
        text.Format(_T("item %d"), n);
        return text + CString(_T('.'), n);
    }
    void Fill(CStringArray& items) override {
        items.Add(_T("one"));
        items.Add(_T("two"));
        items.Add(_T("three"));
    }
    CString AppName() override { return AfxGetApp() ? AfxGetApp()->m_pszAppName : _T(""); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ITextPlugin* GetInterface() {
    return new CTextPlugin;
}

extern "C" __attribute__((visibility("default"))) void ReleaseInterface(ITextPlugin* plugin) {
    delete plugin;
}
