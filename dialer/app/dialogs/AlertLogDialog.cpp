// The alert log: the alerts' records, newest first.
#include "dialer/app/dialogs/AlertLogDialog.h"

#include "dialer/app/DialerApp.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"

namespace {

#ifdef DIALER_CE
// The Windows CE build hands the base 0 where the other build hands it a menu resource. The
// message map splits the same way, so the clear command has a different id in each build.
constexpr UINT kMenu = 0;
#else
constexpr UINT kMenu = IDR_ALERT_LOG_MENU;
#endif

}  // namespace

CAlertLogDialog::CAlertLogDialog(CWnd* parent)
    : CLogDialog(IDD_ALERT_LOG, IDC_ALERT_LIST, kMenu, parent) {}

BEGIN_MESSAGE_MAP(CAlertLogDialog, CLogDialog)
#ifdef DIALER_CE
ON_COMMAND(ID_LOG_CLEAR, OnClearLog)
#else
ON_COMMAND(ID_ALERT_LOG_CLEAR, OnClearLog)
#endif
END_MESSAGE_MAP()

CLogStore& CAlertLogDialog::Store() {
    return App().GetAlertLogStore();
}

#ifdef DIALER_CE
UINT CAlertLogDialog::ExportNameText() const {
    return IDS_ALERT_EXPORT_NAME;
}
#endif

UINT CAlertLogDialog::NoItemsText() const {
    return IDS_NO_ALERTS_TO_EXPORT;
}

void CAlertLogDialog::InsertColumns() {
    // The order of these calls sets the column indexes: FillList writes the alert text to column
    // 1, the connection to 2 and the number to 3.
    AddColumn(IDS_COLUMN_DATE_TIME, 120);
    AddColumn(IDS_COLUMN_ALERT, 270);
    AddColumn(IDS_COLUMN_CONNECTION, 125);
    AddColumn(IDS_COLUMN_NUMBER_DIALED, 120);
}

void CAlertLogDialog::FillList() {
    ReadStore<AlertRecord>([this](const AlertRecord& record) {
        // Inserting at the current item count appends, so the rows keep the order in which
        // ReadStore hands over the records.
        const int item = m_list.InsertItem(m_list.GetItemCount(), FormatLogTime(record.time));
        m_list.SetItemText(item, 1, FieldText(record.alertText, sizeof record.alertText));
        m_list.SetItemText(item, 2, FieldText(record.connectionName, sizeof record.connectionName));
        m_list.SetItemText(item, 3, FieldText(record.numberDialed, sizeof record.numberDialed));
        m_list.SetItemData(item, record.sequence);
    });
}
