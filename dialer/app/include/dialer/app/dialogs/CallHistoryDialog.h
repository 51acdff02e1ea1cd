// CCallHistoryDialog: the call log in a list (template IDD_CALL_HISTORY, menu
// IDR_CALL_HISTORY_MENU), sortable by any column from the Sort menu or the column headers.
#pragma once

#include <unordered_map>

#include "dialer/app/dialogs/LogDialog.h"
#include "dialer/core/LogWriters.h"

class CCallHistoryDialog : public CLogDialog {
public:
    explicit CCallHistoryDialog(CWnd* parent = nullptr);

    // The columns, which are also the sort types.
    enum Column { kStart = 0, kName, kNumber, kReceived, kTransmitted, kEnd, kColumns };

    // Sorts the list by a column; the order holds until the next sort.
    void SortBy(int column, BOOL descending);
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortDescending() const { return m_bDescending; }

    // The order of two call records for a column (below 0, 0, above 0), ascending.
    static int CompareRecords(const CallRecord& a, const CallRecord& b, int column);

protected:
    void InsertColumns() override;
    void FillList() override;
    CLogStore& Store() override;
    UINT NoItemsText() const override;
#ifdef DIALER_CE
    UINT ExportNameText() const override;
#endif

    void OnSortCommand(UINT id);
    void OnColumnClick(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    struct SortContext {
        const std::unordered_map<uint32_t, CallRecord>* records;
        int column;
        BOOL descending;
    };
    static int CALLBACK CompareItems(LPARAM first, LPARAM second, LPARAM context);

    int m_nSortColumn = -1;  // no column sorted yet
    BOOL m_bDescending = FALSE;
};
