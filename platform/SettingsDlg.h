// The library's dialog object: what the client hands over for its settings and status dialog.
#pragma once

#include "ResultError.h"
#include "host/wintypes.h"
#include "platform/PlatformExports.h"

// Result codes of the dialog object.
inline constexpr DWORD PLATDLG_CREATE_FAILED = 0x200B0002;  // error word: the system error
inline constexpr DWORD PLATDLG_NO_WINDOW = 0x200B0003;
inline constexpr DWORD PLATDLG_INIT_FAILED = 0x200B0004;  // error word: the system error

class CSettingsDlg : public CResultError {
public:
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
    int DoModal(PlatSettings& settings);
    // Ends an open dialog with nEndCode and returns the result word; 0 when none is open.
    DWORD Close(int nEndCode);
    bool IsActive() const { return m_fActive; }
    HWND Window() const { return m_hDlg; }

    HINSTANCE ClientModule() const { return m_hClient; }
    HWND MainWindow() const { return m_hMainWnd; }

private:
    HINSTANCE m_hResources = 0;
    HINSTANCE m_hClient = 0;
    HWND m_hMainWnd = 0;
    UINT m_uLoginMsg = 0;
    UINT m_uLostForegroundMsg = 0;
    PlatStatusCallback m_pfnStatus = nullptr;

    DWORD m_dwOptimize = 0;
    DWORD m_dwEndCode = 0;
    WCHAR m_szServer[PLAT_SERVER_CHARS] = {};
    WCHAR m_szText[PLAT_TEXT_CHARS] = {};

    HWND m_hDlg = 0;
    bool m_fActive = false;
};
