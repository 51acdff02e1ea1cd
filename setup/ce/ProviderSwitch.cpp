// The provider check of an upgrade: a package whose "client.ini" overrides the server with
// another provider's asks first, and on No takes that file out again. The package's other
// files are put back from a backup in "\Temp\Halvoran" only when it holds every one of them;
// a partial backup (nothing of this system fills that folder, and anyone may write it) would
// leave a mixture, so the new files are kept then.
#include <string>
#include <vector>

#include "ConfigFile.h"
#include "RegFunctions.h"
#include "Setup.h"
#include "resource.h"

namespace {

constexpr WCHAR kBackupFolder[] = u"\\Temp\\Halvoran";
constexpr WCHAR kConfigName[] = u"client.ini";

// The names of the plain files in `folder`.
std::vector<std::u16string> FilesIn(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((folder + u"\\*.*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE) return names;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(data.cFileName);
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    return names;
}

bool IsPlainFile(const std::u16string& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whether the server of the package's "client.ini" is another than the installed one's.
bool SwitchesProvider(const std::u16string& programs) {
    CConfigFile config;
    config.SetPath((programs + u"\\" + kConfigName).c_str());
    config.Process(FALSE);
    const ConfigEntry* override = config.FindEntry(u"ServerOverride", FALSE);
    if (override == nullptr || override->type != CONFIG_DIRECTIVE || override->directive != 1)
        return false;
    const ConfigEntry* server = config.FindEntry(u"MarvokServer", FALSE);
    if (server == nullptr || server->type != CONFIG_STRING) return false;
    HKEY hKey = 0;
    if (OpenRegKey(HKEY_CURRENT_USER, kParametersKey, &hKey, FALSE) != ERROR_SUCCESS) return false;
    std::u16string installed;
    bool read = ReadWholeText(hKey, u"MarvokServer", installed);
    RegCloseKey(hKey);
    return read && installed != server->text;
}

void RestoreFromBackup(const std::u16string& programs) {
    std::vector<std::u16string> files = FilesIn(programs);
    for (const std::u16string& name : files) {
        if (!IsPlainFile(std::u16string(kBackupFolder) + u"\\" + name)) {
            SetupLog(u"backup lacks %s: the new files are kept", name.c_str());
            return;
        }
    }
    for (const std::u16string& name : files) {
        std::u16string from = std::u16string(kBackupFolder) + u"\\" + name;
        if (!CopyFileW(from.c_str(), (programs + u"\\" + name).c_str(), FALSE)) {
            SetupLog(u"restoring %s failed: %d", name.c_str(), GetLastError());
            return;
        }
    }
}

void DeleteBackup() {
    bool deleted = true;
    for (const std::u16string& name : FilesIn(kBackupFolder))
        deleted = DeleteFileW((std::u16string(kBackupFolder) + u"\\" + name).c_str()) && deleted;
    if (deleted) RemoveDirectoryW(kBackupFolder);
}

}  // namespace

void CheckProviderSwitch(HWND hwndParent) {
    std::u16string programs = ReadPrograms();
    if (!programs.empty() && SwitchesProvider(programs)) {
        WCHAR szText[512], szCaption[64];
        LoadStringW(g_hSetupInstance, IDS_PROVIDER_SWITCH, szText, 512);
        LoadStringW(g_hSetupInstance, IDS_INSTALL_TITLE, szCaption, 64);
        if (MessageBoxW(hwndParent, szText, szCaption, MB_YESNO) == IDNO) {
            DeleteFileW((programs + u"\\" + kConfigName).c_str());
            RestoreFromBackup(programs);
        }
    }
    DeleteBackup();
}
