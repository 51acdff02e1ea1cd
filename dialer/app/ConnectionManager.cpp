// The connection manager's entries, devices and locks: the entry keys of both hives and the
// phonebook's entries, the modem devices the dialer may use and their lock codes.
#include "dialer/app/ConnectionManager.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>

#include "DialerDevice.h"
#include "DialerRoot.h"
#include "OptimizationPlugin.h"
#include "dialer/app/DialSession.h"
#include "dialer/app/dialogs/ModemLockDialog.h"
#include "dialer/core/ProtectedText.h"
#include "dialer/core/RegSearch.h"
#include "dialer/engine/DialEngine.h"

namespace {

// Edit permissions: bit 0 allows renaming; a phonebook entry gets bits 0 and 4.
constexpr DWORD kControlRename = 1;
constexpr DWORD kPhonebookControl = 17;

// An entry key's values, as SaveEntry writes them into an existing key.
enum EntryValue {
    // The order must match kValueNames, which is indexed with these numbers, and kControl and
    // kUser must stay first and last because SaveEntry loops from one to the other. For example
    // kPhone is 6, and kValueNames[6] is "PhoneNumber".
    kControl,
    kDevice,
    kDisplayPhone,
    kDomain,
    kOptimization,
    kPassword,
    kPhone,
    kUser
};
constexpr LPCTSTR kValueNames[] = {_T("Control"),     _T("Device"),       _T("DisplayPhone"),
                                   _T("Domain"),      _T("Optimization"), _T("Password"),
                                   _T("PhoneNumber"), _T("UserName")};

template <size_t N>
void Put(TCHAR (&field)[N], const tstring& text) {
    // A text too long for the field is cut to N - 1 characters; the field always ends in a NUL.
    lstrcpyn(field, text.c_str(), static_cast<int>(N));
}

// The text of a loaded value of the key; empty when the key has none.
tstring TextOf(CRegKey& key, LPCTSTR name) {
    CRegValue* value = nullptr;
    return key.FindValue(name, &value) ? value->GetString() : tstring();
}

// The entry's text for each value but Control and Password.
LPCTSTR TextField(const Connectoid& entry, int value) {
    switch (value) {
        case kDevice:
            return entry.szDevice;
        case kDisplayPhone:
            return entry.szDisplayPhone;
        case kDomain:
            return entry.szDomain;
        case kOptimization:
            return entry.szOptimization;
        case kPhone:
            return entry.szPhoneNumber;
        case kUser:
            return entry.szUserName;
        default:
            return _T("");
    }
}

// Writes one of the entry's values into the value object.
BOOL WriteEntryValue(CRegValue& value, const Connectoid& entry, int which) {
    // Control is stored as a number and Password in its protected form; everything else is plain
    // text. The value object must already be opened on the right name.
    if (which == kControl) return value.SetDword(entry.dwControl);
    if (which == kPassword) return WriteProtectedText(value, entry.szPassword);
    return value.SetString(TextField(entry, which));
}

// Opens the key's snapshot with one level of sub-keys and their values, or opens it afresh.
void Snapshot(CRegKey& key, HKEY hive, const tstring& path, BOOL loadValues) {
    // The same hive and path are only reloaded, and loadValues then plays no part; it counts when
    // the key is opened for the first time or for another path.
    if (key.GetHive() == hive && key.GetPath() == path) {
        key.Reload(1, FALSE);
    } else {
        key.Open(hive, path.c_str(), 1, loadValues, FALSE, FALSE);
    }
}

int IndexOf(const CStringArray& names, LPCTSTR name, bool ignoreCase) {
    if (name == nullptr) return -1;
    for (int i = 0; i < names.GetSize(); ++i) {
        // The copy keeps the characters alive while `text` points into them.
        const CString held = names[i];
        const LPCTSTR text = held;
        if (ignoreCase ? _tcsicmp(text, name) == 0 : tstring_view(text) == tstring_view(name))
            return i;
    }
    return -1;
}

// The names of an engine's result list, in its order.
std::vector<tstring> NamesOf(const DialEngineItem* list) {
    std::vector<tstring> names;
    if (list == nullptr) return names;
    // The first item carries the count for the whole list. The names are copied, so the result
    // does not depend on the engine keeping its list.
    for (uint32_t i = 0; i < list[0].count; ++i) names.emplace_back(list[i].name);
    return names;
}

// Modem keys are below CurrentControlSet on Windows NT 4.0 and Windows 2000 only.
LPCTSTR DeviceEnumKey() {
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Windows 2000 reports 5.0 and passes, while 5.1 does not. A failed version query also ends
    // with the plain "Enum" key.
    const bool nt = GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                    version.dwMajorVersion >= 4 && version.dwMinorVersion == 0;
    return nt ? _T("System\\CurrentControlSet\\Enum") : _T("Enum");
}

// The friendly names of the modems the search found, in its order.
void FriendlyNames(CRegSearch& search, std::vector<tstring>& names) {
    for (const auto& key : search.GetResults()) {
        CRegValue* value = nullptr;
        // A key without a friendly name adds nothing; ResolveDeviceNames notices that from the
        // unchanged size of the list.
        if (key->FindValue(_T("FriendlyName"), &value)) names.push_back(value->GetString());
    }
}

void Trace(const char* what, const char* text) {
    std::fprintf(stderr, "dialer: %s: %s\n", what, text);
}

}  // namespace

CConnectionManager::CConnectionManager() {
    // The table sizes must be set while the maps are still empty. They are numbers of buckets, not
    // limits on the entries.
    m_sessions.InitHashTable(37);
    m_optimizations.InitHashTable(37);
    m_devices.InitHashTable(7);
}

CConnectionManager::~CConnectionManager() {
    CString name;
    // The maps hold plain pointers and free only their own nodes, so each object is deleted here.
    // The engine and the call log are not deleted: they belong to the caller of Load.
    POSITION at = m_sessions.GetStartPosition();
    while (at != nullptr) {
        CDialSession* session = nullptr;
        m_sessions.GetNextAssoc(at, name, session);
        delete session;
    }
    at = m_optimizations.GetStartPosition();
    while (at != nullptr) {
        COptimizationPlugin* plugin = nullptr;
        m_optimizations.GetNextAssoc(at, name, plugin);
        delete plugin;
    }
    at = m_devices.GetStartPosition();
    while (at != nullptr) {
        CDialerDevice* device = nullptr;
        m_devices.GetNextAssoc(at, name, device);
        delete device;
    }
}

int CConnectionManager::Load(HINSTANCE resources, CDialEngine* engine, CCallLogWriter* callLog) {
    // A second call changes nothing, even with other arguments.
    if (m_bLoaded) return m_bLoaded;
    m_hResources = resources;
    m_pEngine = engine;
    m_pCallLog = callLog;
    // The order counts from here on: the registry paths are built on m_root, LoadDeviceList tests
    // the engine's devices against the keys LoadDevices read, and LoadEntries hands the resulting
    // device names to the engine.
    m_root = BuildDialerRoot(resources);
    LoadDevices();
    LoadDeviceList();
    LoadEntries();
    LoadOptimizationNames();
    m_lastConnection.OpenString(HKEY_CURRENT_USER, m_root.c_str(), _T("LastConnection"), _T(""),
                                TRUE, FALSE);
    m_bLoaded = 1;
    return m_bLoaded;
}

void CConnectionManager::LoadDevices() {
    Snapshot(m_machineDevices, HKEY_LOCAL_MACHINE, m_root + _T("\\Devices"), TRUE);
}

void CConnectionManager::LoadDeviceList() {
    // Begins from the engine's own names each time, so names that ResolveDeviceNames replaced
    // earlier are not resolved a second time.
    m_deviceNames.RemoveAll();
    if (m_pEngine == nullptr) return;
    for (const tstring& device : NamesOf(m_pEngine->EnumDevices())) {
        // A device counts only if the Devices key has a sub-key with its name, in any case, or one
        // named "@All", which admits every device. Without sub-keys the list stays empty.
        bool registered = false;
        CRegKey* key = nullptr;
        for (BOOL more = m_machineDevices.GetFirstChild(&key); more && !registered;
             more = m_machineDevices.GetNextChild(&key)) {
            const tstring& name = key->GetKeyName();
            registered = _tcsicmp(name.c_str(), device.c_str()) == 0 ||
                         _tcsicmp(name.c_str(), _T("@All")) == 0;
        }
        if (registered && IndexOf(m_deviceNames, device.c_str(), false) < 0)
            m_deviceNames.Add(device.c_str());
    }
    if (m_deviceNames.GetSize() > 0) ResolveDeviceNames();
}

// Replaces the engine's device names by the friendly names of the matching modems in the registry.
// The first pass finds exact descriptions, the second the numbered ones, so all numbered modems
// come after all exact matches.
void CConnectionManager::ResolveDeviceNames() {
    const LPCTSTR enumKey = DeviceEnumKey();
    std::vector<tstring> resolved;
    for (int i = 0; i < m_deviceNames.GetSize(); ++i) {
        const CString held = m_deviceNames[i];
        const LPCTSTR device = held;
        CRegSearch search;
        search.AddValueCriterion(_T("Class"), _T("Modem"), 1, REGMATCH_EXACT);
        search.AddValueCriterion(_T("DeviceDesc"), device, 1, REGMATCH_EXACT);
        const size_t before = resolved.size();
        if (search.Search(HKEY_LOCAL_MACHINE, enumKey, TRUE)) FriendlyNames(search, resolved);
        // Nothing was found for this device, so its own name is kept and it does not vanish from
        // the list.
        if (resolved.size() == before) resolved.emplace_back(device);
    }
    // Further modems of the same kind: "<description> #2" and so on.
    for (int i = 0; i < m_deviceNames.GetSize(); ++i) {
        const CString held = m_deviceNames[i];
        const tstring numbered = static_cast<LPCTSTR>(held) + tstring(_T(" #"));
        CRegSearch search;
        search.AddValueCriterion(_T("Class"), _T("Modem"), 1, REGMATCH_EXACT);
        // The prefix ends in " #", so "Modem A" finds "Modem A #2" but not "Modem A Plus".
        search.AddValueCriterion(_T("DeviceDesc"), numbered.c_str(), 1, REGMATCH_PREFIX);
        if (search.Search(HKEY_LOCAL_MACHINE, enumKey, TRUE)) FriendlyNames(search, resolved);
    }
    // Replaced only now, because both loops above read the old names.
    m_deviceNames.RemoveAll();
    for (const tstring& name : resolved) m_deviceNames.Add(name.c_str());
}

// Collects the names from the machine's keys, then the user's, then the phonebook. A key without a
// Name value is skipped. A name held in both hives is listed twice, whereas a phonebook name is
// added only when the list does not have it yet, with case counting.
int CConnectionManager::LoadEntries() {
    m_entryNames.RemoveAll();
    for (CRegKey* hive : {&m_machineEntries, &m_userEntries}) {
        Snapshot(*hive, hive == &m_machineEntries ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                 m_root + _T("\\Connectoids"), TRUE);
        CRegKey* key = nullptr;
        for (BOOL more = hive->GetFirstChild(&key); more; more = hive->GetNextChild(&key)) {
            CRegValue* name = nullptr;
            if (key->FindValue(_T("Name"), &name)) m_entryNames.Add(name->GetString().c_str());
        }
    }
    if (m_pEngine != nullptr) {
        // The engine gets the device names, so they must have been loaded before.
        for (const tstring& name : NamesOf(m_pEngine->EnumEntries(m_deviceNames)))
            if (IndexOf(m_entryNames, name.c_str(), false) < 0) m_entryNames.Add(name.c_str());
    }
    return m_entryNames.GetSize();
}

void CConnectionManager::LoadOptimizationNames() {
    // Only the names of the sub-keys are needed, so their values are not asked for.
    Snapshot(m_machineOptimization, HKEY_LOCAL_MACHINE, m_root + _T("\\Optimization"), FALSE);
    m_optimizationNames.RemoveAll();
    CRegKey* key = nullptr;
    for (BOOL more = m_machineOptimization.GetFirstChild(&key); more;
         more = m_machineOptimization.GetNextChild(&key))
        m_optimizationNames.Add(key->GetKeyName().c_str());
}

// Finds an entry's key in two steps: the name gives a key number, then that number is looked up
// with the user's hive first. If both hives hold key 3 named "Office", the user's key is returned;
// if the user's key 3 is named "Home", the machine's is. The name must match exactly, case
// included.
CRegKey* CConnectionManager::FindEntryKey(LPCTSTR name) {
    if (name == nullptr) return nullptr;
    const tstring_view wanted(name);
    auto named = [&](CRegKey* key) {
        CRegValue* value = nullptr;
        // Tested again in the second step, since the same number in the other hive may belong to a
        // different entry.
        return key->FindValue(_T("Name"), &value) && value->GetString() == wanted;
    };
    // The number of the first key of that name, the machine's keys first.
    tstring number;
    for (CRegKey* hive : {&m_machineEntries, &m_userEntries}) {
        CRegKey* key = nullptr;
        // Stops at the first match, so of several keys with one name the first decides.
        for (BOOL more = hive->GetFirstChild(&key); more && number.empty();
             more = hive->GetNextChild(&key))
            if (named(key)) number = key->GetKeyName();
        if (!number.empty()) break;
    }
    if (number.empty()) return nullptr;
    // Under that number the user's key comes before the machine's.
    for (CRegKey* hive : {&m_userEntries, &m_machineEntries}) {
        CRegKey* key = nullptr;
        if (hive->FindChild(number.c_str(), &key) && named(key)) return key;
    }
    return nullptr;
}

// Fills the record from its registry key or, failing that, from the phonebook. Returns 0 for an
// empty name or an entry that neither has; in both cases szLoadedName still follows szName.
int CConnectionManager::ReadEntry(Connectoid& entry) {
    if (entry.szName[0] == 0) {
        entry.szLoadedName[0] = 0;
        return 0;
    }
    entry.ClearPartial();
    // The search goes by szLoadedName, not by szName, which may hold a new name not saved yet.
    if (CRegKey* key = FindEntryKey(entry.szLoadedName)) {
        CRegValue* value = nullptr;
        // Without a Control value no permission bit is set, so SaveEntry will not rename the
        // entry.
        entry.dwControl = key->FindValue(_T("Control"), &value) ? value->GetDword() : 0;
        Put(entry.szDevice, TextOf(*key, _T("Device")));
        Put(entry.szDisplayPhone, TextOf(*key, _T("DisplayPhone")));
        Put(entry.szDomain, TextOf(*key, _T("Domain")));
        Put(entry.szOptimization, TextOf(*key, _T("Optimization")));
        Put(entry.szPassword,
            key->FindValue(_T("Password"), &value) ? ReadProtectedText(*value) : tstring());
        Put(entry.szPhoneNumber, TextOf(*key, _T("PhoneNumber")));
        Put(entry.szUserName, TextOf(*key, _T("UserName")));
        entry.bFromPhonebook = 0;
    } else {
        const Connectoid* found = m_pEngine != nullptr ? m_pEngine->GetEntry(entry) : nullptr;
        if (found == nullptr) {
            std::copy(std::begin(entry.szName), std::end(entry.szName), entry.szLoadedName);
            return 0;
        }
        // The whole record, with the device type that only the phonebook knows.
        if (found != &entry) entry = *found;
        // These fields come after the assignment, which would overwrite them. The mark makes
        // SaveEntry and DeleteEntry refuse the entry.
        entry.bFromPhonebook = 1;
        entry.szOptimization[0] = 0;
        entry.dwControl = kPhonebookControl;
    }
    SyncSessions();
    // Worked out after both branches, because the phonebook's record would replace it.
    entry.bActive = GetSessionState(entry) != kSessionNone ? 1 : 0;
    std::copy(std::begin(entry.szName), std::end(entry.szName), entry.szLoadedName);
    return 1;
}

// Writes into the entry's existing key when szLoadedName leads to one and otherwise makes a new
// key in the user's hive. Returns 1 only when every value was written.
int CConnectionManager::SaveEntry(Connectoid& entry) {
    if (entry.bFromPhonebook) return 0;
    if (CRegKey* key = FindEntryKey(entry.szLoadedName)) {
        const bool renamed = tstring_view(entry.szName) != tstring_view(entry.szLoadedName);
        // Without the permission bit the new name is passed over, but the other values are still
        // saved.
        if (renamed && (entry.dwControl & kControlRename) != 0) {
            CRegValue* name = nullptr;
            if (key->FindValue(_T("Name"), &name)) name->SetString(entry.szName);
            m_entryNames.Add(entry.szName);
            // The new name was added at the end and differs from the old one, so this search
            // cannot hit it.
            const int old = IndexOf(m_entryNames, entry.szLoadedName, false);
            if (old >= 0) m_entryNames.RemoveAt(old);
        }
        for (int which = kControl; which <= kUser; ++which) {
            CRegValue* value = nullptr;
            // An existing key must already hold all eight values. The first one missing or not
            // writable ends the save with 0, and those written before it stay changed.
            if (!key->FindValue(kValueNames[which], &value) ||
                !WriteEntryValue(*value, entry, which))
                return 0;
        }
        return 1;
    }

    // A new entry: the next key number of the user's entries.
    const tstring entries = m_root + _T("\\Connectoids");
    CRegValue last;
    if (!last.OpenDword(HKEY_CURRENT_USER, entries.c_str(), _T("Last"), 0, TRUE, TRUE)) return 0;
    // "Last" holds the number given out most recently. With Last at 4 the first try is 5; if keys
    // 5 and 6 exist already, the loop below ends at 7, and 7 is stored as the new Last.
    DWORD number = last.GetDword() + 1;
    tstring path = entries + _T("\\") + FromAnsi(std::to_string(number));
    // A key that is there already (put there by hand) is never overwritten: the next is taken.
    for (CRegKey probe; probe.Open(HKEY_CURRENT_USER, path.c_str(), 0, FALSE, FALSE, FALSE);)
        path = entries + _T("\\") + FromAnsi(std::to_string(++number));
    CRegKey created;
    // The counter is stored before the key is made, so a failure in between costs a number but
    // never gives one out twice.
    if (!last.SetDword(number) ||
        !created.Open(HKEY_CURRENT_USER, path.c_str(), 0, FALSE, TRUE, TRUE)) {
        Trace("SaveEntry", "the new entry's key cannot be made");
        return 0;
    }
    m_entryNames.Add(entry.szName);
    CRegValue name;
    name.OpenString(HKEY_CURRENT_USER, path.c_str(), _T("Name"), nullptr, FALSE, TRUE);
    // The first failed write ends the loop below and makes the result 0; the key stays with what
    // it received so far.
    BOOL written = name.SetString(entry.szName);
    for (int which = kControl; which <= kUser && written; ++which) {
        CRegValue value;
        if (which == kControl) {
            // Control is opened as a number and the others as text, matching what WriteEntryValue
            // puts into them.
            value.OpenDword(HKEY_CURRENT_USER, path.c_str(), kValueNames[which], 0, FALSE, TRUE);
        } else {
            value.OpenString(HKEY_CURRENT_USER, path.c_str(), kValueNames[which], nullptr, FALSE,
                             TRUE);
        }
        written = WriteEntryValue(value, entry, which);
    }
    // Runs after a failed write too, so that the snapshots and the name list show what the
    // registry now holds. FindEntryKey searches only the snapshots and would miss the new key
    // without this.
    LoadEntries();
    return written ? 1 : 0;
}

int CConnectionManager::DeleteEntry(Connectoid& entry) {
    m_lastConnection.SetString(entry.szName);
    // Phonebook entries have no key here, so there is nothing to delete.
    if (entry.bFromPhonebook) return 0;
    CRegKey* key = FindEntryKey(entry.szLoadedName);
    if (key == nullptr) return 0;
    // The registry goes first: if it refuses, the name list and the snapshot stay as they were.
    if (!key->DeleteKey()) return 0;
    // A loop, because LoadEntries can list one name twice.
    for (int at; (at = IndexOf(m_entryNames, entry.szLoadedName, false)) >= 0;)
        m_entryNames.RemoveAt(at);
    // Out of the snapshot it was loaded into; the object goes with it.
    CRegKey& hive = key->GetHive() == HKEY_CURRENT_USER ? m_userEntries : m_machineEntries;
    // Must come last, as `key` points into this snapshot and is not valid afterwards.
    hive.RemoveChild(key);
    return 1;
}

int CConnectionManager::GetEntryNames(CStringArray& names) {
    names.RemoveAll();
    names.Append(m_entryNames);
    return names.GetSize();
}

int CConnectionManager::GetDeviceNames(CStringArray& names) {
    // Asks the engine again on each call, unlike the entry and optimization names, which come from
    // the last load.
    LoadDeviceList();
    names.RemoveAll();
    names.Append(m_deviceNames);
    return names.GetSize();
}

int CConnectionManager::GetOptimizationNames(CStringArray& names) {
    names.RemoveAll();
    names.Append(m_optimizationNames);
    return names.GetSize();
}

tstring CConnectionManager::GetLastConnection() {
    return m_lastConnection.GetString();
}

BOOL CConnectionManager::IsKnownEntry(LPCTSTR name) const {
    // Case is ignored here, although the list itself tells names apart by case.
    return IndexOf(m_entryNames, name, true) >= 0;
}

BOOL CConnectionManager::IsKnownDevice(LPCTSTR name) const {
    return IndexOf(m_deviceNames, name, true) >= 0;
}

// Returns the one object kept for this name, making it on first use. The map owns it, so callers
// must not delete it, and it lives until the manager is destroyed. Null means a null name or no
// memory, not a port that failed to open.
CDialerDevice* CConnectionManager::GetDevice(LPCTSTR deviceName, BOOL open) {
    if (deviceName == nullptr) return nullptr;
    CDialerDevice* device = nullptr;
    if (!m_devices.Lookup(deviceName, device)) {
#ifdef DIALER_CE
        // The callback holds `this`, which is sound because the manager's destructor deletes the
        // devices while the manager still exists.
        device = new (std::nothrow)
            ce::CModemDevice([this](LPCTSTR name) { return GetDeviceBaudRate(name); });
#else
        device = new (std::nothrow) CModemDevice(m_root);
#endif
        if (device == nullptr) return nullptr;
        m_devices.SetAt(deviceName, device);
    }
    if (open) {
        // Callers ask IsOpen: the result itself is not taken.
        tstring port;
        device->Open(deviceName, m_hResources, port);
    }
    return device;
}

int CConnectionManager::IsLockSupported(LPCTSTR deviceName) {
    // Does not open the port just to ask.
    CDialerDevice* device = GetDevice(deviceName, FALSE);
    return device != nullptr ? device->IsLockSupported() : 0;
}

// Asks the user for the lock code when the device is locked. The result is 0 only when the dialog
// is not ended with OK; 1 also covers a device that is missing, not open or not locked.
int CConnectionManager::UnlockDevice(LPCTSTR deviceName) {
    CDialerDevice* device = GetDevice(deviceName, TRUE);
    if (device == nullptr || !device->IsOpen() || (device->IsLocked() != 1 && !m_bForceUnlock))
        return 1;
    CModemLockDialog dialog;
    dialog.SetDevice(device);
    if (dialog.DoModal() != IDOK) return 0;
    // The identity is queried once the dialog has ended with OK.
    device->QueryIdentity();
    return 1;
}

// With a name, locks that device and returns 1 if it worked. With null, goes through every device
// made so far and returns 1 if at least one was locked.
int CConnectionManager::LockDevices(LPCTSTR deviceName) {
    if (deviceName != nullptr) {
        CDialerDevice* device = GetDevice(deviceName, TRUE);
        if (device == nullptr || !device->IsOpen()) return 0;
        // A copy: the device forgets its code while it locks.
        const tstring code = device->GetLockCode();
        return device->SetLockEnabled(1, code.c_str()) == 1 ? 1 : 0;
    }
    // Every device whose code was accepted and whose lock is wanted is locked again, not only
    // the first.
    int result = 0;
    CString name;
    for (POSITION at = m_devices.GetStartPosition(); at != nullptr;) {
        CDialerDevice* device = nullptr;
        m_devices.GetNextAssoc(at, name, device);
        const tstring code = device->GetLockCode();
        // A device without a held code cannot be locked again, so it is passed over along with
        // those whose lock is not wanted.
        if (code.empty() || !device->IsLockWanted()) continue;
        if (device->SetLockEnabled(1, code.c_str()) == 1) result = 1;
    }
    return result;
}

// Needs the current code to set a new one. If the device object holds it, the change is made
// directly; otherwise the user is asked first.
int CConnectionManager::ChangeLockCode(LPCTSTR deviceName, LPCTSTR newCode) {
    if (deviceName == nullptr || *deviceName == 0 || newCode == nullptr || *newCode == 0) return 0;
    CDialerDevice* device = GetDevice(deviceName, FALSE);
    // The device is not opened here: it must have been opened by an earlier call.
    if (device == nullptr || !device->IsOpen()) return 0;
    if (!device->GetLockCode().empty()) {
        const tstring code = device->GetLockCode();
        return device->ChangeLockCode(code.c_str(), newCode);
    }
    // Makes UnlockDevice show its dialog even for a device that does not report itself locked,
    // since the code is wanted either way. The flag is cleared straight afterwards so that
    // ordinary calls do not prompt.
    m_bForceUnlock = 1;
    const int unlocked = UnlockDevice(deviceName);
    m_bForceUnlock = 0;
    // The user cancelled, so the 0 is passed on and the code stays unchanged.
    if (unlocked != 1) return unlocked;
    // Read again, because it was empty before the dialog.
    const tstring code = device->GetLockCode();
    return device->ChangeLockCode(code.c_str(), newCode);
}

// Looks only for the device's own sub-key, ignoring case; "@All" does not stand in for it here.
// The key belongs to the m_machineDevices snapshot.
CRegKey* CConnectionManager::FindDeviceKey(LPCTSTR deviceName) {
    if (deviceName == nullptr) return nullptr;
    CRegKey* key = nullptr;
    for (BOOL more = m_machineDevices.GetFirstChild(&key); more;
         more = m_machineDevices.GetNextChild(&key))
        if (_tcsicmp(key->GetKeyName().c_str(), deviceName) == 0) return key;
    return nullptr;
}

DWORD CConnectionManager::GetDeviceBaudRate(LPCTSTR deviceName) {
    constexpr DWORD kDefaultBaud = 19200;
    // A null name gives a null key and so the default speed.
    CRegKey* key = FindDeviceKey(deviceName);
    CRegValue* baud = nullptr;
    // A speed kept as text is no speed: its characters would read as a number of millions.
    if (key == nullptr || !key->FindValue(_T("baud"), &baud) || baud->GetType() != REG_DWORD)
        return kDefaultBaud;
    return baud->GetDword();
}

int CConnectionManager::GetDevicePnpId(LPCTSTR deviceName, LPTSTR pnpId) {
    // The caller's buffer must have room for 64 characters; a longer identifier is cut to 63 and a
    // NUL.
    constexpr int kPnpIdChars = 64;
    if (deviceName == nullptr || pnpId == nullptr) return 0;
    CRegKey* key = FindDeviceKey(deviceName);
    const tstring held = key != nullptr ? TextOf(*key, _T("PnpId")) : tstring();
    // A device without a PnpId value is identified by its own name, and the result is still 1.
    lstrcpyn(pnpId, held.empty() ? deviceName : held.c_str(), kPnpIdChars);
    return 1;
}

int CConnectionManager::CloseDevice(LPCTSTR deviceName) {
    CDialerDevice* device = nullptr;
    // Looks in the map directly, because GetDevice would make an object for an unknown name. The
    // closed device stays in the map, and GetDevice can open it again.
    if (deviceName == nullptr || !m_devices.Lookup(deviceName, device)) return 0;
    return device->Close();
}
