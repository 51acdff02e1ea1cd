#include "DeviceIdentity.h"

#include <cstring>

#include "Crc32.h"
#include "host/base.h"
#include "host/files.h"
#include "host/modules.h"
#include "host/process.h"
#include "host/sync.h"
#include "host/system.h"

namespace {

constexpr BYTE kModelFlashLibrary = 1;
constexpr BYTE kModelAssetFile = 7;
constexpr BYTE kNoModel = 255;

constexpr WCHAR kAssetFile[] = u"\\Windows\\cpqAssetData.dat";
constexpr WCHAR kAssetProgram[] = u"\\Windows\\CreateAssetFile.exe";
constexpr DWORD kAssetOffset = 5;
constexpr DWORD kAssetBytes = 64;

// The maker's record: its layout beyond the text at byte 10 is the maker's own.
constexpr size_t kFlashRecordBytes = 512;
constexpr size_t kFlashTextOffset = 10;
using ReadProtectedInfoFn = BOOL (*)(DWORD kind, LPVOID record);

// UTF-16LE bytes up to their first terminator, cut to chars - 1 characters and terminated.
void DecodeText(const BYTE* bytes, size_t size, WCHAR* text, size_t chars) {
    size_t n = 0;
    for (; n + 1 < chars && 2 * n + 1 < size; ++n) {
        WCHAR c = static_cast<WCHAR>(bytes[2 * n] | bytes[2 * n + 1] << 8);
        if (c == 0) break;
        text[n] = c;
    }
    text[n] = 0;
}

// The asset text from the maker's flash library; false when there is none.
bool FlashAssetText(WCHAR* text, size_t chars) {
    HMODULE library = LoadLibraryW(u"flashmgr.dll");
    if (library == 0) return false;
    auto read =
        reinterpret_cast<ReadProtectedInfoFn>(GetProcAddressW(library, u"CpqReadProtectedHMInfo"));
    bool found = false;
    if (read != nullptr) {
        alignas(WCHAR) BYTE record[kFlashRecordBytes] = {};
        if (read(2, record)) {
            DecodeText(record + kFlashTextOffset, sizeof record - kFlashTextOffset, text, chars);
            found = true;
        }
    }
    FreeLibrary(library);
    return found;
}

HANDLE OpenAssetFile() {
    return CreateFileW(kAssetFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
}

// Starts the program that writes the asset file and waits for it. False when it could not be
// started.
bool RunAssetProgram() {
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(kAssetProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &pi))
        return false;
    // Without the wait the first start finds no file yet, and the identifier would differ
    // between the first start and later ones.
    WaitForSingleObject(pi.hProcess, kAssetProgramWaitMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// The asset text from the asset file; false when there is none (or on a failure, recorded in
// the pair).
bool FileAssetText(CResultError& pair, WCHAR* text, size_t chars) {
    HANDLE file = OpenAssetFile();
    if (file == INVALID_HANDLE_VALUE) {
        if (!RunAssetProgram()) {
            pair.SetFailure(DEVICEID_START_FAILED, GetLastError());
            return false;
        }
        file = OpenAssetFile();
        if (file == INVALID_HANDLE_VALUE) return false;
    }
    bool found = false;
    SetLastError(NO_ERROR);
    if (SetFilePointer(file, kAssetOffset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        pair.SetFailure(DEVICEID_SEEK_FAILED, GetLastError());
    } else {
        alignas(WCHAR) BYTE bytes[kAssetBytes] = {};
        DWORD read = 0;
        if (!ReadFile(file, bytes, kAssetBytes, &read, nullptr)) {
            pair.SetFailure(DEVICEID_READ_FAILED, GetLastError());
        } else {
            DecodeText(bytes, sizeof bytes, text, chars);
            found = true;
        }
    }
    CloseHandle(file);
    return found;
}

}  // namespace

DWORD SetDeviceId(CClientSettings& settings, CResultError& pair, DWORD& identifier) {
    identifier = 0;
    DWORD assigned = 0;
    if (settings.GetDeviceValue(&assigned) && assigned != 0) {
        identifier = assigned;
        return pair.GetResult();
    }
    BYTE model = kNoModel;
    settings.GetModelCode(&model);
    if (model == kNoModel) return pair.GetResult();

    if (model == kModelFlashLibrary || model == kModelAssetFile) {
        WCHAR text[kAssetBytes / 2 + 1] = {};
        bool found = model == kModelFlashLibrary ? FlashAssetText(text, std::size(text))
                                                 : FileAssetText(pair, text, std::size(text));
        if (found) identifier = WideTextCrc32(text);
        return pair.GetResult();
    }

    BYTE uuid[16];
    DWORD returned = 0;
    if (KernelIoControl(IOCTL_HAL_GET_UUID, nullptr, 0, uuid, sizeof uuid, &returned))
        identifier = Crc32(uuid, sizeof uuid);
    return pair.GetResult();
}
