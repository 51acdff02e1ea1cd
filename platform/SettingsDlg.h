// The settings and status dialog: the client's only window the user works with, run modally
// over the client's main window, telling the client what the user did by posts and by the
// code it ends with.
#pragma once

#include <atomic>

#include "ResultError.h"
#include "host/gdi.h"
#include "platform/PlatformExports.h"

// Result codes of the dialog object.
inline constexpr DWORD PLATDLG_CREATE_FAILED = 0x200B0002;  // error word: the system error
inline constexpr DWORD PLATDLG_NO_WINDOW = 0x200B0003;
inline constexpr DWORD PLATDLG_INIT_FAILED = 0x200B0004;  // error word: the system error

class CSettingsDlg : public CResultError {
public:
    CSettingsDlg() = default;
    CSettingsDlg(const CSettingsDlg&) = delete;
    CSettingsDlg& operator=(const CSettingsDlg&) = delete;
    ~CSettingsDlg() override;

    // hResources is the library itself: the source of the template and the texts. The dialog
    // is owned by hMainWnd and posts uLoginMsg and uLostForegroundMsg to it.
    void Init(HINSTANCE hResources, HINSTANCE hClient, UINT uLoginMsg, UINT uLostForegroundMsg,
              PlatStatusCallback pfnStatus, HWND hMainWnd);
    bool Initialised() const { return m_hClient != 0; }

    // Takes the optimise flag and both texts; the end code is not read.
    void SetSettings(const PlatSettings& settings);
    // Writes the optimise flag and the end code of the last dialog, and nothing else.
    void GetSettings(PlatSettings& settings) const;

    // Runs the dialog modally and returns its end code, or -1 when it could not be created
    // (the record then gets back the flag it brought and the end code held before).
    int DoDialog(PlatSettings& settings);
    // Ends an open dialog with nEndCode and returns the result word; 0 when none is open.
    DWORD Close(int nEndCode);
    // These two are read by the client's login thread as well.
    bool IsActive() const { return m_fActive; }
    HWND Window() const { return m_hDlg; }
    // Set once the hidden quit command was used; the browser is not opened from then on.
    bool QuitUsed() const { return m_fQuit; }

    HINSTANCE ClientModule() const { return m_hClient; }
    HWND MainWindow() const { return m_hMainWnd; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void DialogInit();
    void MakeFonts();
    void ReleaseFonts();
    PlatStatus ClientStatus();
    void UpdateStartStop(bool fOn);
    BOOL OnCommand(WORD wId, WORD wCode);
    void ShowStatusBox();
    void OnPaint();
    // Loads a text of the library; on failure the load's error becomes the result code.
    bool LoadText(UINT uId, LPWSTR pszBuffer, int cchBuffer);

    bool m_fQuit = false;
    DWORD m_dwEndCode = 0;
    HFONT m_hBoldFont = 0;
    HFONT m_hUnderlineFont = 0;
    HINSTANCE m_hResources = 0;  // the template's module and the strings' module
    std::atomic<HWND> m_hDlg = 0;
    HWND m_hMainWnd = 0;
    UINT m_uLoginMsg = 0;
    UINT m_uLostForegroundMsg = 0;
    std::atomic<bool> m_fActive = false;
    DWORD m_dwOptimize = 0;
    WCHAR m_szServer[PLAT_SERVER_CHARS] = {};
    WCHAR m_szText[PLAT_TEXT_CHARS] = {};

    HINSTANCE m_hClient = 0;
    PlatStatusCallback m_pfnStatus = nullptr;
};
