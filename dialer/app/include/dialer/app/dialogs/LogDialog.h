// CLogDialog: what the two log viewers share. A resizable dialog whose list view shows the
// records of one log store, newest first, read once when it opens; its menu exports the list
// to a text file, empties the log, and closes the dialog.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "afx/afxwin.h"
#include "dialer/app/dialogs/DialogCommandBar.h"
#include "dialer/core/LogStore.h"

class CDialerApp;

class CLogDialog : public CDialog {
public:
    CLogDialog(UINT templateId, int listId, UINT menuId, CWnd* parent);
    ~CLogDialog() override;

    BOOL OnInitDialog() override;

    // A record's time as the lists show it, in local time: "%c" of the run-time locale; on
    // Windows CE the resource library's date format with its weekday and month names.
    static CString FormatLogTime(uint32_t time);
#ifdef DIALER_CE
    // The file name export proposes for the time: the dialog's name format filled with year,
    // month, day, hours, minutes and seconds of its local time.
    CString ProposedExportName(time_t now) const;
#endif
    // A record's text field, which need not be terminated within its size: its bytes up to
    // the terminator or the field's end, and the same in the dialer's text.
    static std::string_view FieldBytes(const char* field, size_t size);
    static CString FieldText(const char* field, size_t size);

protected:
    virtual void InsertColumns() = 0;
    // Adds one item at the top of the list for each record of the store.
    virtual void FillList() = 0;
    virtual CLogStore& Store() = 0;
    // The message shown when there is nothing to export.
    virtual UINT NoItemsText() const = 0;
#ifdef DIALER_CE
    // The format of the file name that export proposes.
    virtual UINT ExportNameText() const = 0;
#endif

    static CDialerApp& App();
    CString Loaded(UINT id) const;
    void AddColumn(UINT heading, int width, int format = LVCFMT_LEFT);
    // Reads the store's records and passes them to add newest first; add puts each at the end
    // of the list.
    template <typename Record, typename Add>
    void ReadStore(Add add);

    void OnExport();
    void OnClearLog();
    void OnFileClose();
    void OnSize(UINT type, int cx, int cy);
    void OnShowWindow(BOOL show, UINT status);
    LRESULT OnHelpInfo(WPARAM, LPARAM);

    CListCtrl m_list;
    HMENU m_hMenu = 0;
    HINSTANCE m_hResources = 0;
    int m_nListId;
    UINT m_nMenuId;
    int m_nColumns = 0;
#ifdef DIALER_CE
    // Its menu bar exports and clears.
    CCeCommandBar m_commandBar;
#endif

    DECLARE_MESSAGE_MAP()

private:
    void FitList();
    void DestroyLogMenu();
    // Writes every list item in display order; FALSE when the file cannot be written.
    BOOL WriteExport(LPCTSTR path) const;
};

template <typename Record, typename Add>
void CLogDialog::ReadStore(Add add) {
    CLogStore& store = Store();
    if (store.BeginRead() != 0) return;
    // The file's own record length is in force; the buffer holds at least one whole record.
    const size_t length = static_cast<size_t>(store.GetRecordLength());
    std::vector<char> buffer(length > sizeof(Record) ? length : sizeof(Record));
    std::vector<Record> records;
    while (true) {
        std::fill(buffer.begin(), buffer.end(), 0);
        if (store.ReadNext(buffer.data()) != 0) break;
        Record record;
        std::memcpy(&record, buffer.data(), sizeof record);
        records.push_back(record);
    }
    // Newest first: the list grows at its end, which keeps a long log's opening linear.
    for (auto record = records.rbegin(); record != records.rend(); ++record) add(*record);
}
