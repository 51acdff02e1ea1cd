// Stands in for comdlg32: the Open and Save As dialogs, answered from HOST_ANSWERS or shown on the
// display, and recorded in run/ui.log (the answers and the record are described in
// host/commdlg.h).
#include "host/commdlg.h"
#include "host/false_reports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/sync.h"
#include "host/text.h"
#include "kernel/files_internal.h"
#include "user/display.h"
#include "user/uilog.h"
#include "util/codepage.h"
#include "util/dialog_template.h"

namespace host::comdlg {
namespace {

// The outcome of this thread's latest dialog call, read back by CommDlgExtendedError. Both a
// success and a cancel leave 0, so a FALSE result with 0 here means that the person cancelled.
thread_local DWORD lastError = 0;

enum class Kind { Open, Save };

// The name carries no A or W: the 8-bit calls run through the wide ones, so both forms give the
// same record.
const char* CallName(Kind kind) {
    return kind == Kind::Save ? "GetSaveFileName" : "GetOpenFileName";
}

// The filter pairs as one log field: each text quoted as Quote does, separated by \0.
std::string FilterField(LPCWSTR filter) {
    std::string out = "\"";
    for (const char16_t* p = filter; p != nullptr && *p != 0;
         p += std::char_traits<char16_t>::length(p) + 1) {
        std::string quoted = host::win::Quote(p);
        if (out.size() > 1) out += "\\0";
        // Quote's own quotation marks are cut off, so that the whole list sits in one pair: the
        // filter Text, *.txt is logged as "Text\0*.txt", with the separator written as a backslash
        // and a zero.
        out += quoted.substr(1, quoted.size() - 2);
    }
    return out + "\"";
}

// Writes one line for each outcome: a cancel, a refused name or an accepted one. The file name
// must end in a NUL here, which is why FileDialog passes its own copy of the record and not the
// caller's. An accepted name is logged before FileDialog checks that it fits the caller's buffer,
// so a logged pick can still end as FNERR_BUFFERTOOSMALL.
void Record(Kind kind, const OPENFILENAMEW& ofn, const std::string& answer) {
    char head[96];
    snprintf(head, sizeof head, "%s pid=%d tid=%u owner=0x%08X title=", CallName(kind), getpid(),
             GetCurrentThreadId(), static_cast<unsigned>(ofn.hwndOwner));
    char flags[32];
    snprintf(flags, sizeof flags, " flags=0x%08X answer=", ofn.Flags);
    using host::win::Quote;
    const char16_t* title = ofn.lpstrTitle != nullptr ? ofn.lpstrTitle
                            : kind == Kind::Save      ? u"Save As"
                                                      : u"Open";
    host::win::AppendUiLog(head + Quote(title) + " filter=" + FilterField(ofn.lpstrFilter) +
                           " file=" + Quote(ofn.lpstrFile) + " dir=" +
                           Quote(ofn.lpstrInitialDir != nullptr ? ofn.lpstrInitialDir : u"") +
                           flags + answer);
}

// Cuts blanks and a carriage return from the end only; leading blanks stay part of the name. A
// line of blanks becomes empty, which Resolve refuses with ERROR_INVALID_NAME.
std::string Trimmed(const std::string& line) {
    size_t end = line.find_last_not_of(" \t\r");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass unharmed. Pick uses the
// result just to recognise its keywords; a file name keeps its case.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Where the name's last component begins.
size_t NameStart(std::u16string_view path) {
    // For C:\dir\a.txt this gives 7, for C:a.txt 2 (after the colon) and for a.txt 0. A path that
    // ends in a separator gives its full length, an empty name.
    size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? (path.size() >= 2 && path[1] == u':' ? 2 : 0)
                                                  : separator + 1;
}

// The full device path of a picked name, or the Windows error for which the dialog refuses it.
DWORD Resolve(Kind kind, const OPENFILENAMEW& ofn, std::u16string name, std::u16string& full) {
    if (name.empty()) return ERROR_INVALID_NAME;
    // A drive letter is enough to count as absolute, so C:a.txt is not joined to the initial
    // folder either.
    bool absolute = name[0] == u'\\' || name[0] == u'/' || (name.size() >= 2 && name[1] == u':');
    // With the initial folder C:\data, the name a.txt becomes C:\data\a.txt. This comes before the
    // extension step, which therefore looks for a dot from NameStart on: a dot in a folder's name
    // must not pass for an extension.
    if (!absolute && ofn.lpstrInitialDir != nullptr && *ofn.lpstrInitialDir != 0)
        name = std::u16string(ofn.lpstrInitialDir) + u"\\" + name;
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    if (ofn.lpstrDefExt != nullptr && *ofn.lpstrDefExt != 0 &&
        name.find(u'.', NameStart(name)) == std::u16string::npos)
        name += u"." + std::u16string(ofn.lpstrDefExt);
    HOST_STRING_COPY_FALSE_REPORTS_END
    ResolvedPath resolved;
    if (DWORD err = ResolveDevicePath(name, false, resolved)) return err;
    struct stat st {};
    // An existing folder cannot be picked as a file. The default extension is already added by
    // now, so it is the extended name that is tested.
    if (resolved.isRoot || (stat(resolved.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return ERROR_DIRECTORY;
    bool folderThere = stat(resolved.host.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // OFN_FILEMUSTEXIST asks for the folder as well. For a save, this is the only check that flag
    // brings, as the test of the file itself is for Kind::Open.
    if ((ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !folderThere)
        return ERROR_PATH_NOT_FOUND;
    if (kind == Kind::Open && (ofn.Flags & OFN_FILEMUSTEXIST) &&
        stat(resolved.host.c_str(), &st) != 0)
        return ERROR_FILE_NOT_FOUND;
    // Written only on success: after a refusal the caller's string is as it was before.
    full = resolved.device;
    return 0;
}

// ---- The dialog on the display

constexpr WORD kNameEdit = 0x480;   // the platform's numbers for the name field
constexpr WORD kTypeCombo = 0x470;  // and the file type list

// The descriptions of the filter's pairs (description, pattern), in order.
std::vector<std::u16string> FilterDescriptions(LPCWSTR filter) {
    std::vector<std::u16string> out;
    for (const char16_t* p = filter; p != nullptr && *p != 0;) {
        // Each round takes a description and steps over the pattern behind it. Text, *.txt, All,
        // *.* gives Text and All, so an entry's place in the list, plus one, is its nFilterIndex.
        out.emplace_back(p);
        p += std::char_traits<char16_t>::length(p) + 1;
        if (*p == 0) break;  // a description without its pattern ends the list
        p += std::char_traits<char16_t>::length(p) + 1;
    }
    return out;
}

// What PickOnDisplay and BoxProc share. It lives on PickOnDisplay's stack, which is enough because
// the dialog is modal; full and filterIndex carry the result back and count only when the dialog
// ends with IDOK.
struct Box {
    Kind kind;
    const OPENFILENAMEW* ofn;
    std::u16string full;
    DWORD filterIndex = 0;
};

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            box = reinterpret_cast<Box*>(lp);
            // Kept before the controls are filled, so that a message sent to the dialog by the
            // calls below already finds the box.
            SetWindowLongPtrW(hwnd, DWLP_USER, lp);
            SetDlgItemTextW(hwnd, kNameEdit, box->ofn->lpstrFile);
            HWND types = GetDlgItem(hwnd, kTypeCombo);
            for (const auto& text : FilterDescriptions(box->ofn->lpstrFilter))
                SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            // nFilterIndex counts from 1 and the list from 0. An index of 0 selects the first
            // entry, as 1 does.
            const DWORD index = box->ofn->nFilterIndex != 0 ? box->ofn->nFilterIndex : 1;
            SendMessageW(types, CB_SETCURSEL, index - 1, 0);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == IDCANCEL) {
                Record(box->kind, *box->ofn, "CANCEL");
                EndDialog(hwnd, IDCANCEL);
                return TRUE;
            }
            if (LOWORD(wp) == IDOK) {
                WCHAR name[1024] = {};
                GetDlgItemTextW(hwnd, kNameEdit, name, 1024);
                // The dialog ends only when Resolve takes the name. A refused one is recorded and
                // explained, and the dialog stays open with the typed text still in its field.
                DWORD refused = Resolve(box->kind, *box->ofn, name, box->full);
                if (refused != 0) {
                    // The person is told, and picks again.
                    Record(box->kind, *box->ofn,
                           host::win::Quote(name) + " refused=" + std::to_string(refused));
                    const char16_t* why =
                        refused == ERROR_FILE_NOT_FOUND   ? u"\nThe file is not there."
                        : refused == ERROR_PATH_NOT_FOUND ? u"\nThe folder is not there."
                                                          : u"\nThis is not a file name.";
                    std::u16string text = std::u16string(name) + why;
                    WCHAR title[256] = {};
                    GetWindowTextW(hwnd, title, 256);
                    MessageBoxW(hwnd, text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
                    return TRUE;
                }
                LRESULT type = SendDlgItemMessageW(hwnd, kTypeCombo, CB_GETCURSEL, 0, 0);
                // CB_GETCURSEL answers a negative number when nothing is selected, as with an
                // empty filter. That becomes 0, which tells FileDialog to leave the caller's index
                // alone.
                box->filterIndex = type >= 0 ? static_cast<DWORD>(type) + 1 : 0;
                Record(box->kind, *box->ofn, host::win::Quote(box->full));
                EndDialog(hwnd, IDOK);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// Shows the dialog on the display until a name it takes is given (true) or it is cancelled.
bool PickOnDisplay(Kind kind, const OPENFILENAMEW& ofn, std::u16string& full, DWORD& filterIndex) {
    // The same default titles as in Record, so the log names the dialog as the person saw it.
    const char16_t* title = ofn.lpstrTitle != nullptr ? ofn.lpstrTitle
                            : kind == Kind::Save      ? u"Save As"
                                                      : u"Open";
    host::ByteWriter t;
    host::AddDialogHead(t, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 6,
                        220, 62, title);
    host::AddDialogItem(t, SS_LEFT, 6, 8, 54, 8, 0xFFFF, u"Static", u"File &name:");
    host::AddDialogItem(t, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 62, 6, 152, 12, kNameEdit,
                        u"Edit", u"");
    host::AddDialogItem(t, SS_LEFT, 6, 25, 54, 8, 0xFFFF, u"Static", u"Files of &type:");
    // The height of 60 takes in the list that drops down, not just the closed field; a small
    // height would leave no room for the entries.
    host::AddDialogItem(t, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 62, 23, 152, 60, kTypeCombo,
                        u"ComboBox", u"");
    host::AddDialogItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 108, 42, 50, 14, IDOK, u"Button",
                        kind == Kind::Save ? u"&Save" : u"&Open");
    host::AddDialogItem(t, WS_TABSTOP, 164, 42, 50, 14, IDCANCEL, u"Button", u"Cancel");
    Box box{kind, &ofn, {}, 0};
    INT_PTR answer =
        DialogBoxIndirectParamW(0, reinterpret_cast<LPCDLGTEMPLATEW>(t.bytes.data()), ofn.hwndOwner,
                                BoxProc, reinterpret_cast<LPARAM>(&box));
    // Any answer but IDOK, a failure to create the dialog included, counts as a cancel and leaves
    // the outputs untouched. The record of a cancel is written in BoxProc, so a dialog that was
    // never created leaves none.
    if (answer != IDOK) return false;
    full = box.full;
    filterIndex = box.filterIndex;
    return true;
}

// Asks the scripted person until an answer is taken, or without a script the person at the
// display; false when the dialog is cancelled.
bool Pick(Kind kind, const OPENFILENAMEW& ofn, std::u16string& full, DWORD& filterIndex) {
    for (;;) {
        bool present = false;
        std::optional<std::string> line = host::win::NextAnswerLine(present);
        // A script goes before the display: the dialog is shown only when there is no script.
        if (!present && host::win::DisplayUp()) return PickOnDisplay(kind, ofn, full, filterIndex);
        if (!present)
            fprintf(stderr, "host: %s: no file dialog is shown without a display; cancelled\n",
                    CallName(kind));
        std::string answer = Trimmed(line.value_or(""));
        std::string word = Upper(answer);
        // A missing line ends the call as a cancel, so the loop does not go on without answers.
        if (!line || word == "CANCEL" || word == "IDCANCEL") {
            Record(kind, ofn, "CANCEL");
            return false;
        }
        // DEFAULT, OK and IDOK, in any case of letters, accept the proposed name. It still goes
        // through Resolve, so it can gain an extension or be refused like a typed one; a refusal
        // is recorded and the next line is asked for.
        std::u16string name = word == "DEFAULT" || word == "OK" || word == "IDOK"
                                  ? std::u16string(ofn.lpstrFile)
                                  : Utf8ToWide(answer);
        DWORD refused = Resolve(kind, ofn, name, full);
        if (refused == 0) {
            Record(kind, ofn, host::win::Quote(full));
            return true;
        }
        Record(kind, ofn, host::win::Quote(name) + " refused=" + std::to_string(refused));
    }
}

// Whether the record can be used (the last error says why not): of either size, with room for
// a name.
template <class Ofn>
bool Usable(const Ofn* ofn) {
    // Two sizes are accepted: the whole record, and the shorter one that ends where pvReserved
    // begins. The template measures the A and the W record each by its own layout.
    if (ofn == nullptr ||
        (ofn->lStructSize != sizeof(Ofn) && ofn->lStructSize != offsetof(Ofn, pvReserved))) {
        lastError = CDERR_STRUCTSIZE;
        return false;
    }
    if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
        lastError = CDERR_INITIALIZATION;
        return false;
    }
    return true;
}

// Checks the record, gets a name from Pick, then fills in the caller's fields. The caller's buffer
// is not written before a name is accepted, so a cancel leaves the proposed name in it.
BOOL FileDialog(Kind kind, LPOPENFILENAMEW ofn) {
    if (!Usable(ofn)) return FALSE;
    // The proposed name is what the caller left in the buffer, which need not end in a NUL.
    size_t length = 0;
    while (length < ofn->nMaxFile && ofn->lpstrFile[length] != 0) ++length;
    std::u16string proposed(ofn->lpstrFile, length);
    OPENFILENAMEW asked = *ofn;
    // The copy ends in a NUL whatever the caller's buffer held, and Record, BoxProc and Pick read
    // it as such a text.
    asked.lpstrFile = proposed.data();
    std::u16string full;
    DWORD filterIndex = 0;
    if (!Pick(kind, asked, full, filterIndex)) {
        lastError = 0;
        return FALSE;
    }
    // The closing NUL needs room too: a path of 20 characters needs nMaxFile of at least 21, and
    // with 16 the caller finds 21 in the first two bytes of the buffer.
    if (full.size() + 1 > ofn->nMaxFile) {
        // The room needed, in characters, where the name would have gone.
        WORD need = static_cast<WORD>(std::min<size_t>(full.size() + 1, 0xFFFF));
        if (ofn->nMaxFile >= 1) memcpy(ofn->lpstrFile, &need, sizeof need);
        lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::char_traits<char16_t>::copy(ofn->lpstrFile, full.c_str(), full.size() + 1);
    size_t nameAt = NameStart(full);
    size_t dot = full.find_last_of(u'.');
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    // For C:\dir\a.txt the name is at 7 and the extension at 9. In C:\a.b\read the last dot lies
    // before the name, so there is no extension and the offset is that of the closing NUL, 11.
    ofn->nFileExtension =
        static_cast<WORD>(dot == std::u16string::npos || dot < nameAt ? full.size() : dot + 1);
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        // A long title is cut to leave room for the NUL: with nMaxFileTitle 8, seven characters
        // are kept.
        std::u16string title = full.substr(nameAt, ofn->nMaxFileTitle - 1);
        std::char_traits<char16_t>::copy(ofn->lpstrFileTitle, title.c_str(), title.size() + 1);
    }
    // A script gives no index, so the caller's own stays; with a filter and an index of 0, the
    // first pair is reported.
    if (filterIndex != 0) ofn->nFilterIndex = filterIndex;
    if (ofn->lpstrFilter != nullptr && *ofn->lpstrFilter != 0 && ofn->nFilterIndex == 0)
        ofn->nFilterIndex = 1;
    if (!(ofn->Flags & OFN_NOCHANGEDIR)) {
        // C:\dir\a.txt makes C:\dir the current directory. For C:\a.txt the backslash stays,
        // because C: alone would mean the current directory of that drive and not its root.
        std::u16string folder = full.substr(0, nameAt);
        if (folder.size() > 1 && folder.back() == u'\\' && folder[folder.size() - 2] != u':')
            folder.pop_back();
        SetCurrentDirectoryW(folder.c_str());
    }
    lastError = 0;
    return TRUE;
}

// The A form through the W one: texts in through the code page, the picked names back.
BOOL FileDialogA(Kind kind, LPOPENFILENAMEA ofn) {
    if (!Usable(ofn)) return FALSE;
    // The filter is a list of texts that ends with an empty one.
    int filterLength = 0;
    // The scan stops at two NULs in a row. An empty filter may hold just one, so it is kept out of
    // the loop, which would read past its end.
    if (ofn->lpstrFilter != nullptr && ofn->lpstrFilter[0] != 0)
        while (ofn->lpstrFilter[filterLength] != 0 || ofn->lpstrFilter[filterLength + 1] != 0)
            ++filterLength;
    // Text, *.txt has a filterLength of 10, its inner NUL counted; the one added takes in the NUL
    // that closes the last pattern. A missing filter passes -1 instead of a length.
    host::WideArg filter(ofn->lpstrFilter, ofn->lpstrFilter != nullptr ? filterLength + 1 : -1);
    host::WideArg proposed(ofn->lpstrFile,
                           static_cast<int>(strnlen(ofn->lpstrFile, ofn->nMaxFile)));
    host::WideArg initialDir(ofn->lpstrInitialDir), title(ofn->lpstrTitle),
        defExt(ofn->lpstrDefExt);
    // As many characters as the caller's buffer has bytes, all NUL, so the proposed name, cut to
    // one less, still ends in a NUL.
    std::u16string file(ofn->nMaxFile, u'\0');
    std::char_traits<char16_t>::copy(file.data(), proposed,
                                     std::min<size_t>(proposed.Text().size(), ofn->nMaxFile - 1));
    std::u16string fileTitle(ofn->nMaxFileTitle, u'\0');
    OPENFILENAMEW wide{};
    wide.lStructSize = sizeof wide;
    wide.hwndOwner = ofn->hwndOwner;
    wide.hInstance = ofn->hInstance;
    wide.lpstrFilter = filter;
    wide.nFilterIndex = ofn->nFilterIndex;
    wide.lpstrFile = file.data();
    wide.nMaxFile = ofn->nMaxFile;
    wide.lpstrFileTitle = ofn->lpstrFileTitle != nullptr ? fileTitle.data() : nullptr;
    wide.nMaxFileTitle = ofn->nMaxFileTitle;
    wide.lpstrInitialDir = initialDir;
    wide.lpstrTitle = title;
    wide.Flags = ofn->Flags;
    wide.lpstrDefExt = defExt;
    wide.lCustData = ofn->lCustData;
    BOOL ok = kind == Kind::Save ? GetSaveFileNameW(&wide) : GetOpenFileNameW(&wide);
    if (!ok) {
        // The wide call has put the needed size in the first two bytes of file, and it is handed
        // on as it is. After a cancel the caller's buffer is not touched.
        if (lastError == FNERR_BUFFERTOOSMALL) memcpy(ofn->lpstrFile, file.data(), 2);
        return FALSE;
    }
    std::string path = WideToAnsi(file.c_str());
    // The room is checked again, since the 8-bit text can be longer than the wide one where a
    // character takes more than one byte.
    if (path.size() + 1 > ofn->nMaxFile) {
        WORD need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
        memcpy(ofn->lpstrFile, &need, sizeof need);
        lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    // Offsets in the 8-bit text (a character outside the code page became one '?').
    size_t nameAt = path.find_last_of('\\');
    // The offsets are worked out anew, not taken from the wide record, because they count bytes
    // here.
    nameAt = nameAt == std::string::npos ? 0 : nameAt + 1;
    size_t dot = path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    ofn->nFileExtension =
        static_cast<WORD>(dot == std::string::npos || dot < nameAt ? path.size() : dot + 1);
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        // The wide call cut the title by characters; this second cut is by bytes, again with room
        // for the NUL.
        std::string name = WideToAnsi(fileTitle.c_str()).substr(0, ofn->nMaxFileTitle - 1);
        memcpy(ofn->lpstrFileTitle, name.c_str(), name.size() + 1);
    }
    // Taken from the wide record, so it is the type chosen in the dialog, the caller's own index,
    // or the 1 set for a filter without one.
    ofn->nFilterIndex = wide.nFilterIndex;
    return TRUE;
}

}  // namespace
}  // namespace host::comdlg

HOSTAPI BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) {
    return host::comdlg::FileDialog(host::comdlg::Kind::Save, ofn);
}

HOSTAPI BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) {
    return host::comdlg::FileDialog(host::comdlg::Kind::Open, ofn);
}

HOSTAPI BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return host::comdlg::FileDialogA(host::comdlg::Kind::Save, ofn);
}

HOSTAPI BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return host::comdlg::FileDialogA(host::comdlg::Kind::Open, ofn);
}

// Reading does not clear the value: it stays until the next dialog call on the same thread sets
// it.
HOSTAPI DWORD CommDlgExtendedError(void) {
    return host::comdlg::lastError;
}
