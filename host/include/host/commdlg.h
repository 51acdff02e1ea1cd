// The common file dialogs. With HOST_ANSWERS set no dialog is shown: the file a person would
// pick comes from the next line of HOST_ANSWERS (see host/window.h), which is one of
//     CANCEL                (also IDCANCEL): the dialog is cancelled
//     DEFAULT               (also OK, IDOK): the name proposed in lpstrFile is taken as it is
//     <a device path>       "\My Documents\calls.txt", "C:\Logs\calls.txt", or a name relative
//                           to lpstrInitialDir (else the current directory)
// At the end of its file the dialog is cancelled. Without HOST_ANSWERS a modal dialog is shown
// on the display (cancelled without one), captioned with lpstrTitle ("Open", "Save As"): the
// name field (id 0x480) holds the proposed name, the type list (id 0x470) the descriptions of
// the filter's pairs with the one of nFilterIndex chosen, and Open or Save (IDOK) and Cancel
// (IDCANCEL). A name it refuses is told in a message box, and the dialog stays. A name the dialog
// refuses (with OFN_PATHMUSTEXIST a folder that does not exist, with OFN_FILEMUSTEXIST a file
// that does not exist, or a name that is not valid) is recorded and the next line answered, as
// a person who is told so picks again. lpstrDefExt is added to a name without an extension;
// OFN_OVERWRITEPROMPT asks nothing (the answer stands for the person's yes).
// On success lpstrFile holds the full device path, nFileOffset and nFileExtension point into
// it, lpstrFileTitle (when given) receives the name alone, nFilterIndex the chosen filter
// (the first when none was), and without OFN_NOCHANGEDIR the current directory becomes the
// file's folder, as the platform's dialog leaves it. Each answer is one line of run/ui.log:
//     GetSaveFileName pid=P tid=T owner=0xH title="..." filter="Text (*.txt)\0*.txt"
//         file="proposed" dir="initial" flags=0xF answer="\path" | answer=CANCEL
//         (refused=E after an answer the dialog refused, E its Windows error number)
// (one line; GetOpenFileName alike).
#pragma once

#include <stddef.h>

#include "window.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// Holds pointers, so it grows on a 64-bit build; nothing reads it as raw bytes. lStructSize
// is sizeof(OPENFILENAMEW) or OPENFILENAME_SIZE_VERSION_400W (the record without its last three
// members, as older callers and the handheld's platform have it).
typedef struct tagOFNW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;

typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)
#define OPENFILENAME_SIZE_VERSION_400A offsetof(OPENFILENAMEA, pvReserved)

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000

// CommDlgExtendedError: 0 after a cancel or a success.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// FALSE when cancelled or failed (CommDlgExtendedError tells which). A name longer than
// nMaxFile gives FNERR_BUFFERTOOSMALL with the room it needs, in characters, in the first two
// bytes of lpstrFile.
HOSTAPI BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn);
HOSTAPI BOOL GetSaveFileNameA(LPOPENFILENAMEA lpofn);
HOSTAPI BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn);
HOSTAPI BOOL GetOpenFileNameA(LPOPENFILENAMEA lpofn);
// The calling thread's outcome of its last file dialog.
HOSTAPI DWORD CommDlgExtendedError(void);
