// Times the call history on a call log of N records: opening the dialog (reading the log and
// filling the list) and each sort, the ten Sort menu commands and a header click on "Call
// Ended". With --ring-scan it times instead one sort by start time whose compare finds both
// records by a search of the log (the way a compare without the map would), to show how that
// grows. The log is written as a file before the dialer opens it; a fresh device of its own
// lives in a temporary folder that is removed at the end.
//
// Usage: calllog_bench [--ring-scan] N    (HOST_MODULE_PATH naming the resource library's
// folder, an X display in DISPLAY). Prints "what<TAB>seconds" lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dialer/app/DialerApp.h"
#include "dialer/app/dialogs/CallHistoryDialog.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"
#include "host/device.h"
#include "host/registry.h"

namespace {

constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A full call log of n records in slot order, with names, numbers, times and counts that order
// differently in every column.
void WriteLog(const std::filesystem::path& path, int32_t n) {
    std::mt19937 random(12345);
    std::string out = "TOLV";
    Put(out, uint32_t{1});
    out.append(kCallLogTag, 4);
    for (int32_t v : {int32_t{1}, int32_t{sizeof(CallRecord)}, int32_t{0}, n - 1, n, n})
        Put(out, v);
    for (int32_t i = 0; i < n; ++i) {
        CallRecord record = {};
        record.sequence = static_cast<uint32_t>(i + 1);
        std::snprintf(record.connectionName, sizeof record.connectionName, "Entry %u",
                      static_cast<unsigned>(random() % 5000));
        std::snprintf(record.numberDialed, sizeof record.numberDialed, "555%07u",
                      static_cast<unsigned>(random() % 10000000));
        record.startTime = 1000000000u + static_cast<uint32_t>(random() % 100000000);
        record.endTime = record.startTime + static_cast<uint32_t>(random() % 7200);
        record.bytesReceived = static_cast<uint32_t>(random());
        record.bytesTransmitted = static_cast<uint32_t>(random());
        out.push_back(static_cast<char>(0xCF));
        Put(out, record);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

bool StoreCapacity(DWORD n) {
    HKEY key = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExA(key, "CallLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n),
                                   sizeof n) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

int RingScan(CLogStore& store, int32_t n) {
    std::vector<uint32_t> items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) items[static_cast<size_t>(i)] = static_cast<uint32_t>(n - i);
    const auto start = Clock::now();
    std::stable_sort(items.begin(), items.end(), [&store](uint32_t a, uint32_t b) {
        CallRecord first = {}, second = {};
        if (!store.Find(0, 4, &a, 0, &first) || !store.Find(0, 4, &b, 0, &second)) return false;
        return first.startTime < second.startTime;
    });
    std::printf("ring-scan sort by start time\t%.3f\n", Since(start));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool ringScan = argc == 3 && std::strcmp(argv[1], "--ring-scan") == 0;
    if (argc != 2 && !ringScan) {
        std::fprintf(stderr, "usage: %s [--ring-scan] N\n", argv[0]);
        return 64;
    }
    const int32_t n = std::atoi(argv[argc - 1]);
    if (n < 1) return 64;

    std::string pattern = (std::filesystem::temp_directory_path() / "calllog-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path device = pattern;
    setenv("HOST_DEVICE", device.c_str(), 1);
    int status = 1;
    if (host::InitDevice(device) && StoreCapacity(static_cast<DWORD>(n))) {
        WriteLog(device / "fs" / "call.log", n);
        CDialerApp app;
        if (app.LoadResourceLibrary() && app.OpenSettings()) {
            app.OpenLogs();
            if (ringScan) {
                status = RingScan(app.GetCallLogStore(), n);
            } else {
                CCallHistoryDialog dialog;
                auto start = Clock::now();
                const BOOL made = dialog.Create(IDD_CALL_HISTORY);
                std::printf("open\t%.3f\n", Since(start));
                if (made) {
                    static const struct {
                        const char* what;
                        UINT command;
                    } kSorts[] = {
                        {"date ascending", ID_SORT_DATE_ASCENDING},
                        {"date descending", ID_SORT_DATE_DESCENDING},
                        {"connection ascending", ID_SORT_CONNECTION_ASCENDING},
                        {"connection descending", ID_SORT_CONNECTION_DESCENDING},
                        {"number ascending", ID_SORT_NUMBER_ASCENDING},
                        {"number descending", ID_SORT_NUMBER_DESCENDING},
                        {"received ascending", ID_SORT_RECEIVED_ASCENDING},
                        {"received descending", ID_SORT_RECEIVED_DESCENDING},
                        {"transmitted ascending", ID_SORT_TRANSMITTED_ASCENDING},
                        {"transmitted descending", ID_SORT_TRANSMITTED_DESCENDING},
                    };
                    for (const auto& sort : kSorts) {
                        start = Clock::now();
                        dialog.SendMessage(WM_COMMAND, sort.command, 0);
                        std::printf("sort %s\t%.3f\n", sort.what, Since(start));
                    }
                    NMLISTVIEW click = {};
                    click.hdr.hwndFrom = ::GetDlgItem(dialog, IDC_CALL_LIST);
                    click.hdr.idFrom = IDC_CALL_LIST;
                    click.hdr.code = LVN_COLUMNCLICK;
                    click.iSubItem = CCallHistoryDialog::kEnd;
                    start = Clock::now();
                    dialog.SendMessage(WM_NOTIFY, IDC_CALL_LIST, reinterpret_cast<LPARAM>(&click));
                    std::printf("header click call ended\t%.3f\n", Since(start));
                    const int items = static_cast<int>(::SendMessageA(
                        ::GetDlgItem(dialog, IDC_CALL_LIST), LVM_GETITEMCOUNT, 0, 0));
                    std::printf("items\t%d\n", items);
                    status = items == n ? 0 : 1;
                    dialog.DestroyWindow();
                }
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return status;
}
