// The call history: the call log's records, newest first, sortable by any column.
#include "dialer/app/dialogs/CallHistoryDialog.h"

#include <string>

#include "dialer/app/DialerApp.h"
#include "dialer/core/Resources.h"

namespace {

#ifdef DIALER_CE
constexpr UINT kMenu = 0;
#else
constexpr UINT kMenu = IDR_CALL_HISTORY_MENU;
#endif

// Whole kilobytes, rounded down: 1023 bytes show as 0 and 2047 as 1. Sorting compares the raw byte
// counts, so two rows showing the same figure can still have a definite order.
CString Kilobytes(uint32_t bytes) {
    CString text;
    text.Format(_T("%lu"), static_cast<DWORD>(bytes / 1024));
    return text;
}

// A field's bytes up to its terminator or its end, terminated.
std::string Bounded(const char* field, size_t size) {
    return std::string(CLogDialog::FieldBytes(field, size));
}

// Compares instead of subtracting, because an unsigned 1 - 2 would wrap to a large positive
// number; here it gives -1.
template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

#ifndef DIALER_CE
// The Sort menu: each command's column and direction.
const struct {
    UINT command;
    int column;
    BOOL descending;
} kSortCommands[] = {
    {ID_SORT_DATE_ASCENDING, CCallHistoryDialog::kStart, FALSE},
    {ID_SORT_DATE_DESCENDING, CCallHistoryDialog::kStart, TRUE},
    {ID_SORT_CONNECTION_ASCENDING, CCallHistoryDialog::kName, FALSE},
    {ID_SORT_CONNECTION_DESCENDING, CCallHistoryDialog::kName, TRUE},
    {ID_SORT_NUMBER_ASCENDING, CCallHistoryDialog::kNumber, FALSE},
    {ID_SORT_NUMBER_DESCENDING, CCallHistoryDialog::kNumber, TRUE},
    {ID_SORT_RECEIVED_ASCENDING, CCallHistoryDialog::kReceived, FALSE},
    {ID_SORT_RECEIVED_DESCENDING, CCallHistoryDialog::kReceived, TRUE},
    {ID_SORT_TRANSMITTED_ASCENDING, CCallHistoryDialog::kTransmitted, FALSE},
    {ID_SORT_TRANSMITTED_DESCENDING, CCallHistoryDialog::kTransmitted, TRUE},
};
#endif

}  // namespace

CCallHistoryDialog::CCallHistoryDialog(CWnd* parent)
    : CLogDialog(IDD_CALL_HISTORY, IDC_CALL_LIST, kMenu, parent) {}

BEGIN_MESSAGE_MAP(CCallHistoryDialog, CLogDialog)
#ifdef DIALER_CE
ON_COMMAND(ID_LOG_CLEAR, OnClearLog)
ON_BN_CLICKED(IDC_CALL_EXPORT, OnExport)
ON_BN_CLICKED(IDC_CALL_CLEAR, OnClearLog)
#else
ON_COMMAND(ID_CALL_LOG_CLEAR, OnClearLog)
ON_COMMAND_RANGE(ID_SORT_DATE_ASCENDING, ID_SORT_RECEIVED_DESCENDING, OnSortCommand)
#endif
ON_NOTIFY(LVN_COLUMNCLICK, IDC_CALL_LIST, OnColumnClick)
END_MESSAGE_MAP()

CLogStore& CCallHistoryDialog::Store() {
    return App().GetCallLogStore();
}

#ifdef DIALER_CE
UINT CCallHistoryDialog::ExportNameText() const {
    return IDS_CALL_EXPORT_NAME;
}
#endif

UINT CCallHistoryDialog::NoItemsText() const {
    return IDS_NO_CALLS_TO_EXPORT;
}

// The order of these calls must agree with the column constants: FillList uses them as subitem
// indexes, and a heading click passes its index through SortBy to CompareRecords.
void CCallHistoryDialog::InsertColumns() {
    AddColumn(IDS_COLUMN_DATE_TIME, 120);
    AddColumn(IDS_COLUMN_CONNECTION, 125);
    AddColumn(IDS_COLUMN_NUMBER_DIALED, 160);
#ifdef DIALER_CE
    // The Windows CE library has no headings of their own for the byte counts.
    AddColumn(0, 90, LVCFMT_RIGHT);
    AddColumn(0, 90, LVCFMT_RIGHT);
#else
    AddColumn(IDS_COLUMN_RECEIVED, 90, LVCFMT_RIGHT);
    AddColumn(IDS_COLUMN_TRANSMITTED, 90, LVCFMT_RIGHT);
#endif
    AddColumn(IDS_CALL_ENDED, 120);
}

void CCallHistoryDialog::FillList() {
    ReadStore<CallRecord>([this](const CallRecord& record) {
        const int item = m_list.InsertItem(m_list.GetItemCount(), FormatLogTime(record.startTime));
        m_list.SetItemText(item, kName,
                           FieldText(record.connectionName, sizeof record.connectionName));
        m_list.SetItemText(item, kNumber,
                           FieldText(record.numberDialed, sizeof record.numberDialed));
        m_list.SetItemText(item, kReceived, Kilobytes(record.bytesReceived));
        m_list.SetItemText(item, kTransmitted, Kilobytes(record.bytesTransmitted));
        m_list.SetItemText(item, kEnd, FormatLogTime(record.endTime));
        // The sequence number is the row's link back to its record: SortItems passes it to
        // CompareItems, which looks the record up by it.
        m_list.SetItemData(item, record.sequence);
    });
}

// Compares the record's own values, not the row's text, so times and byte counts sort by value
// rather than by their formatted digits. A column without a case leaves the records equal.
int CCallHistoryDialog::CompareRecords(const CallRecord& a, const CallRecord& b, int column) {
    switch (column) {
        case kStart:
            return Order(a.startTime, b.startTime);
        case kEnd:
            return Order(a.endTime, b.endTime);
        case kReceived:
            return Order(a.bytesReceived, b.bytesReceived);
        case kTransmitted:
            return Order(a.bytesTransmitted, b.bytesTransmitted);
        case kName:
            // lstrcmpiA needs terminated strings, which a completely filled field would not be,
            // hence the bounded copies. They live until the comparison returns. Case is ignored,
            // so "Office" and "office" tie.
            return lstrcmpiA(Bounded(a.connectionName, sizeof a.connectionName).c_str(),
                             Bounded(b.connectionName, sizeof b.connectionName).c_str());
        case kNumber:
            return lstrcmpiA(Bounded(a.numberDialed, sizeof a.numberDialed).c_str(),
                             Bounded(b.numberDialed, sizeof b.numberDialed).c_str());
        default:
            return 0;
    }
}

// The list control calls this with the item data of two rows, their sequence numbers, and with the
// address of the SortContext that SortBy built.
int CALLBACK CCallHistoryDialog::CompareItems(LPARAM first, LPARAM second, LPARAM context) {
    const auto& sort = *reinterpret_cast<const SortContext*>(context);
    const auto a = sort.records->find(static_cast<uint32_t>(first));
    const auto b = sort.records->find(static_cast<uint32_t>(second));
    // A record no longer in the log compares as equal.
    if (a == sort.records->end() || b == sort.records->end()) return 0;
    const int order = CompareRecords(a->second, b->second, sort.column);
    return sort.descending ? -order : order;
}

// Every sort comes through here, from the menu or a heading. It takes a fresh snapshot of the log,
// so each comparison is a map lookup and not another search of the log.
void CCallHistoryDialog::SortBy(int column, BOOL descending) {
    BeginWaitCursor();
    // The records by sequence number, as the log holds them now (calls may have ended since
    // the dialog opened). Where two records share a number the first in the log's order
    // counts, as a search of the log would find it.
    std::unordered_map<uint32_t, CallRecord> records;
    CLogStore& store = Store();
    // The capacity only sizes the map in advance; a zero or negative one counts as 0 and the map
    // grows as needed.
    records.reserve(static_cast<size_t>(store.GetCapacity() > 0 ? store.GetCapacity() : 0));
    const size_t length = static_cast<size_t>(store.GetRecordLength());
    // The larger of the two sizes: a whole stored record must fit, and the copy below must be able
    // to read a full CallRecord even if the stored length is shorter.
    std::vector<char> buffer(length > sizeof(CallRecord) ? length : sizeof(CallRecord));
    const char anything = 0;
    // A key of length 0 compares no bytes, so every record matches. The last argument is 0 to
    // begin the walk and 1 to go on from the previous record.
    for (int found = store.Find(0, 0, &anything, 0, buffer.data()); found;
         found = store.Find(0, 0, &anything, 1, buffer.data())) {
        CallRecord record;
        std::memcpy(&record, buffer.data(), sizeof record);
        // emplace leaves an existing key alone, which is what makes the first record with a given
        // number count.
        records.emplace(record.sequence, record);
    }
    SortContext context = {&records, column, descending};
    // SortItems returns only when the sort is done, so the context and the map may live on this
    // stack frame.
    m_list.SortItems(&CompareItems, reinterpret_cast<DWORD_PTR>(&context));
    // Remembered for OnColumnClick, so a click after a menu sort also knows the current column and
    // direction.
    m_nSortColumn = column;
    m_bDescending = descending;
    EndWaitCursor();
}

void CCallHistoryDialog::OnSortCommand(UINT id) {
#ifndef DIALER_CE
    for (const auto& command : kSortCommands) {
        if (command.command == id) SortBy(command.column, command.descending);
    }
#else
    (void)id;
#endif
}

void CCallHistoryDialog::OnColumnClick(NMHDR* header, LRESULT* result) {
    const auto* click = reinterpret_cast<const NMLISTVIEW*>(header);
    const int column = click->iSubItem;
    // Descending only when the clicked column is already sorted ascending. Three clicks on a new
    // column give ascending, descending, ascending.
    SortBy(column, column == m_nSortColumn && !m_bDescending);
    *result = 0;
}
