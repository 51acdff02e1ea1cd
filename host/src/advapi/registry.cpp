// Stands in for advapi32: the registry, kept in one SQLite database per device.
//
// The registry calls: key handles, the rules of the W forms, and the work both forms share.
#include <cstring>
#include <vector>

#include "advapi/registry_core.h"
#include "host/device.h"
#include "kernel/object.h"
#include "kernel/profile.h"
#include "util/utf.h"

namespace host::registry {
namespace {

// What a key handle names: a key of the database it was opened in. Several threads may use one
// handle; it never changes after it is made.
class KeyObject : public KernelObject {
public:
    KeyObject(int64_t id, uint32_t root, uint64_t generation)
        : id(id), root(root), generation(generation) {}
    const int64_t id;
    const uint32_t root;  // index of the predefined root the key lies under
    // The database generation at the time of opening. Verify compares it, because an id means
    // something only within its own generation.
    const uint64_t generation;
};

// A copy of what the handle names, so that a call no longer depends on the handle once FindTarget
// has returned. The generation stays 0 for a predefined root, where Verify does not look at it.
struct Target {
    int64_t id = 0;
    uint32_t root = 0;
    uint64_t generation = 0;
};

// The offset of HKEY_LOCAL_MACHINE from kRootBase, in the same numbering as Target::root.
constexpr uint32_t kLocalMachine = 2;

// Rights that ask to change a key; refused on a read-only HKEY_LOCAL_MACHINE.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                0x00010000 /* DELETE */ | 0x00040000 /* WRITE_DAC */ |
                                0x00080000 /* WRITE_OWNER */ | 0x10000000 /* GENERIC_ALL */ |
                                0x40000000 /* GENERIC_WRITE */;

bool IsRoot(HKEY h) {
    return h >= kRootBase && h < kRootBase + kRootCount;
}

// Resolves the handle without a transaction. Success says only that the handle is good; whether
// its key still exists is for Verify to find out inside the transaction.
LONG FindTarget(HKEY h, Target& target) {
    if (IsRoot(h)) {
        target.root = h - kRootBase;
        target.id = RootKeyId(target.root);
        return ERROR_SUCCESS;
    }
    auto key = LookupHandleAs<KeyObject>(h);
    if (!key) return ERROR_INVALID_HANDLE;
    target.id = key->id;
    target.root = key->root;
    target.generation = key->generation;
    return ERROR_SUCCESS;
}

// Inside the transaction: the handle's key must still exist. Roots always do.
LONG Verify(Transaction& tx, const Target& target) {
    if (tx.Status() != 0) return static_cast<LONG>(tx.Status());
    // Ids up to kRootCount belong to the roots, so no generation is needed for them. This is also
    // what lets Connect make its handles with generation 0.
    if (target.id <= static_cast<int64_t>(kRootCount)) return ERROR_SUCCESS;
    // The generation has to match as well as the id: after a change of generation the same number
    // could stand for another key.
    if (target.generation != tx.Generation() || !tx.KeyExists(target.id)) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

// Read fresh for every change, so a test can flip it on a running device.
bool ReadOnly(uint32_t root) {
    return root == kLocalMachine && ProfileInt("Device", "HklmReadOnly", 0) != 0;
}

// Empty parts ("A\\B", a trailing '\') are skipped.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
    // The parts are views into the path, so the text behind it must outlive them. An empty path
    // gives no parts, which callers take as the starting key itself.
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        // For "A\B" the ends are 1 and 3, so start goes 0, 2, 4 and the loop stops, 4 being past
        // the size of 3.
        start = end + 1;
    }
    return parts;
}

// The commit's failure outranks the call's own answer: nothing of a failed call is kept.
LONG Finish(Transaction& tx, LONG rc) {
    // Called for failed calls too: when the commit succeeds, the error in rc is still what the
    // caller gets.
    DWORD end = tx.Commit();
    return end != 0 ? static_cast<LONG>(end) : rc;
}

// Runs body(transaction, key id) on the key that hKey names, in a transaction that writes when
// the call changes something. A change under a read-only HKEY_LOCAL_MACHINE is refused.
template <class Body>
LONG OnKey(HKEY hKey, bool change, Body body) {
    // The checks run in a fixed order: a bad handle is reported first, then a read-only root, and
    // only then is a transaction opened. The body runs only for a key that Verify has accepted, so
    // it may use the id without checking again.
    Target target;
    if (LONG rc = FindTarget(hKey, target)) return rc;
    if (change && ReadOnly(target.root)) return ERROR_ACCESS_DENIED;
    Transaction tx(change);
    LONG rc = Verify(tx, target);
    if (rc == ERROR_SUCCESS) rc = body(tx, target.id);
    return Finish(tx, rc);
}

}  // namespace

// Opens or creates the key at the end of a path, with up to two walks: first as a reader, then as
// a writer if something has to be created. An empty path gives a new handle to the key that hKey
// already names. On failure neither result nor disposition is written.
LONG OpenKey(HKEY hKey, std::u16string_view subKey, bool create, REGSAM sam, PHKEY result,
             LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    Target target;
    if (LONG rc = FindTarget(hKey, target)) return rc;
    bool readOnly = create && ReadOnly(target.root);
    // With HKEY_LOCAL_MACHINE read-only, a create call that asks for write rights is refused even
    // if the key exists. One that asks for read rights may go on, and succeeds if nothing has to
    // be made.
    if (readOnly && (sam & kWriteRights) != 0) return ERROR_ACCESS_DENIED;

    // Walks the path in one transaction; with `make`, missing keys are created. -1 when a key
    // is missing that this walk may not create.
    auto walk = [&](bool make) -> LONG {
        Transaction tx(make);
        // Checked again in each walk, because the key may be deleted between the reader's
        // transaction and the writer's.
        if (LONG rc = Verify(tx, target)) return Finish(tx, rc);
        int64_t id = target.id;
        bool created = false;
        uint64_t now = FileTimeNow();
        for (std::u16string_view part : SplitPath(subKey)) {
            // The writer looks up every part afresh. If another thread has made the key since the
            // first walk, it is found here and reported as opened, not created.
            int64_t child = tx.FindChild(id, part);
            if (child == 0) {
                if (!create) return Finish(tx, ERROR_FILE_NOT_FOUND);
                // Leaves without Finish; the transaction was opened for reading and has nothing to
                // commit.
                if (!make) return -1;
                // Reached only in the second walk, so a read-only root refuses a key only after it
                // was found to be missing.
                if (readOnly) return Finish(tx, ERROR_ACCESS_DENIED);
                child = tx.CreateChild(id, part, now);
                // Below a new key nothing exists yet, so once one part is created the rest are
                // too. The flag therefore also holds for the last key, the one the handle will
                // name.
                created = true;
            }
            if (child == 0) break;  // the transaction has failed; Finish reports it
            id = child;
        }
        // Read while the transaction is still open, so that the id and the generation stored in
        // the handle belong together.
        uint64_t generation = tx.Generation();
        // The handle is made only after the commit has succeeded; otherwise it could name a key
        // that was never stored.
        if (LONG rc = Finish(tx, ERROR_SUCCESS)) return rc;
        *result = AddHandle(std::make_shared<KeyObject>(id, target.root, generation));
        if (disposition != nullptr)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    };
    // A key that exists is opened by a reader, which does not wait for other writers; only a
    // key that is missing takes the writer's turn.
    LONG rc = walk(false);
    // The second walk has make set and cannot take the -1 branch, so the marker does not reach the
    // caller.
    return rc == -1 ? walk(true) : rc;
}

LONG CloseKey(HKEY hKey) {
    if (IsRoot(hKey)) return ERROR_SUCCESS;
    // The type is checked before removal, so that a handle to some other kind of object is not
    // closed through this call.
    if (!LookupHandleAs<KeyObject>(hKey) || !RemoveHandle(hKey)) return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

// Only the local machine can be reached, which an empty name stands for; a null name from the
// caller arrives here as empty.
LONG Connect(std::u16string_view machine, HKEY hKey, PHKEY result) {
    if (!machine.empty()) return ERROR_BAD_NETPATH;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    if (!IsRoot(hKey)) return ERROR_INVALID_HANDLE;
    // The new handle is an ordinary KeyObject on the root's id. Unlike the predefined handle, it
    // is really removed by CloseKey.
    uint32_t root = hKey - kRootBase;
    *result = AddHandle(std::make_shared<KeyObject>(RootKeyId(root), root, 0));
    return ERROR_SUCCESS;
}

namespace {

// One registration: the keys under a root whose values a provider computes. The paths are relative
// to that root.
struct Computed {
    uint32_t root = 0;
    std::vector<std::u16string> keyPaths;
    std::vector<std::u16string> valueNames;  // empty: every value of the keys
    ComputedValue provider = nullptr;
};

// The list is built on first use, because registrations run from initializers in other source
// files, whose order is not fixed. Nothing here locks it, so registration must be over before
// several threads make registry calls.
std::vector<Computed>& ComputedHives() {
    static std::vector<Computed> computed;
    return computed;
}

bool Serves(const Computed& c, std::u16string_view name) {
    if (c.valueNames.empty()) return true;
    for (const std::u16string& served : c.valueNames)
        if (EqualNoCase(served, name)) return true;
    return false;
}

}  // namespace

void SetComputedValues(HKEY root, std::vector<std::u16string> keyPaths, ComputedValue provider,
                       std::vector<std::u16string> valueNames) {
    // The root is kept as an index, to be compared with Target::root. The fields follow the order
    // of Computed, where the value names come before the provider.
    ComputedHives().push_back(
        {root - kRootBase, std::move(keyPaths), std::move(valueNames), provider});
}

// Asks the computed values first and the database only if none of them applies. Among several
// registrations for the same key and value, the earliest decides.
LONG QueryValue(HKEY hKey, std::u16string_view name, bool withData, ValueRow& row) {
    Target target;
    for (const Computed& computed : ComputedHives()) {
        // A bad handle is merely skipped here; the OnKey call at the end then reports it.
        if (!Serves(computed, name) || FindTarget(hKey, target) != ERROR_SUCCESS ||
            target.root != computed.root)
            continue;
        // Which computed key the handle names; the provider is asked outside the transaction.
        const std::u16string* path = nullptr;
        // A handle holds an id and no path, so each registered path is walked down from the root
        // and the resulting id compared. An empty path leaves the root's own id.
        LONG rc = OnKey(hKey, false, [&](Transaction& tx, int64_t key) -> LONG {
            for (const std::u16string& p : computed.keyPaths) {
                int64_t id = RootKeyId(computed.root);
                for (std::u16string_view part : SplitPath(p))
                    if (id != 0) id = tx.FindChild(id, part);
                if (id == key) path = &p;
            }
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
        if (path != nullptr) {
            // The provider's refusal is final: the database is not asked for a value of that name.
            if (!computed.provider(*path, name, row)) return ERROR_FILE_NOT_FOUND;
            // Only the bytes are dropped; row.size stays, and it is what a size query needs.
            if (!withData) row.data.clear();
            return ERROR_SUCCESS;
        }
    }
    return OnKey(hKey, false, [&](Transaction& tx, int64_t key) -> LONG {
        return tx.FindValue(key, name, withData, row) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG SetValue(HKEY hKey, std::u16string_view name, DWORD type, const BYTE* data, DWORD size) {
    // A null pointer is accepted only for an empty value.
    if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, true, [&](Transaction& tx, int64_t key) -> LONG {
        tx.SetValue(key, name, type, data, size);
        // In the same transaction as the value, so that the new data and the key's write time are
        // stored together or not at all.
        tx.Touch(key, FileTimeNow());
        return ERROR_SUCCESS;
    });
}

LONG DeleteValue(HKEY hKey, std::u16string_view name) {
    return OnKey(hKey, true, [&](Transaction& tx, int64_t key) -> LONG {
        // A missing value is reported as ERROR_INVALID_PARAMETER, and the key's write time is left
        // alone.
        if (!tx.DeleteValue(key, name)) return ERROR_INVALID_PARAMETER;
        tx.Touch(key, FileTimeNow());
        return ERROR_SUCCESS;
    });
}

LONG DeleteKey(HKEY hKey, std::u16string_view subKey) {
    return OnKey(hKey, true, [&](Transaction& tx, int64_t id) -> LONG {
        // Walks down from the handle's key, reusing id as the current position. With an empty path
        // it stays there, so the handle's own key is deleted.
        for (std::u16string_view part : SplitPath(subKey)) {
            id = tx.FindChild(id, part);
            if (id == 0) return ERROR_FILE_NOT_FOUND;
        }
        // Refuses the roots, which Verify takes to exist without looking.
        if (id <= static_cast<int64_t>(kRootCount)) return ERROR_ACCESS_DENIED;
        // A handle still open on a deleted key gets ERROR_KEY_DELETED from Verify on its next use.
        tx.DeleteTree(id);
        return ERROR_SUCCESS;
    });
}

// Each index is looked up in a transaction of its own, so keys added or deleted between two calls
// can shift the positions.
LONG EnumKey(HKEY hKey, DWORD index, std::u16string& name, uint64_t& written) {
    return OnKey(hKey, false, [&](Transaction& tx, int64_t key) -> LONG {
        return tx.EnumKey(key, index, name, written) ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
}

LONG EnumValue(HKEY hKey, DWORD index, bool withData, ValueRow& row) {
    return OnKey(hKey, false, [&](Transaction& tx, int64_t key) -> LONG {
        return tx.EnumValue(key, index, withData, row) ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
    });
}

LONG QueryInfo(HKEY hKey, KeyInfo& info) {
    return OnKey(hKey, false, [&](Transaction& tx, int64_t key) -> LONG {
        info = tx.Info(key);
        return ERROR_SUCCESS;
    });
}

LONG SetKeySecurity(HKEY hKey, const std::vector<BYTE>& descriptor) {
    return OnKey(hKey, true, [&](Transaction& tx, int64_t key) -> LONG {
        tx.SetSecurity(key, descriptor);
        return ERROR_SUCCESS;
    });
}

LONG GetKeySecurity(HKEY hKey, std::vector<BYTE>& descriptor) {
    return OnKey(hKey, false, [&](Transaction& tx, int64_t key) -> LONG {
        // A key without a descriptor is no error; the caller sees an empty vector.
        if (!tx.FindSecurity(key, descriptor)) descriptor.clear();
        return ERROR_SUCCESS;
    });
}

// Hands a value to the caller by the usual size protocol. When lpData is given, lpcbData must not
// be null: the W and A calls check that before they come here.
LONG Deliver(DWORD type, const BYTE* data, DWORD size, LPDWORD lpType, LPBYTE lpData,
             LPDWORD lpcbData) {
    if (lpType != nullptr) *lpType = type;
    if (lpData == nullptr) {
        if (lpcbData != nullptr) *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // With room for 4 bytes and a value of 10, nothing is copied, the count becomes 10 and
    // ERROR_MORE_DATA is returned. The type has been written by then.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    // The data pointer of an empty vector may be null, which memcpy must not be given even for 0
    // bytes.
    if (size != 0) std::memcpy(lpData, data, size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

void PutFileTime(uint64_t time, LPFILETIME out) {
    if (out == nullptr) return;
    // The cast keeps the low 32 bits: 0x100000002 gives low 2 and high 1.
    out->dwLowDateTime = static_cast<DWORD>(time);
    out->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

}  // namespace host::registry

namespace {

namespace reg = host::registry;

// A null name counts as empty: the key itself for a subkey path, the unnamed value for a value
// name.
std::u16string_view Name(LPCWSTR s) {
    return s == nullptr ? std::u16string_view() : s;
}

}  // namespace

HOSTAPI LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                             LPDWORD lpdwDisposition) {
    // Kept locally because the caller's pointer may be null, while the step for the security
    // descriptor needs the answer in any case.
    DWORD disposition = 0;
    LONG rc = reg::OpenKey(hKey, Name(lpSubKey), true, samDesired, phkResult, &disposition);
    if (lpdwDisposition != nullptr && rc == ERROR_SUCCESS) *lpdwDisposition = disposition;
    // A key made now keeps the descriptor it was made with; an existing key keeps its own.
    if (rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY &&
        lpSecurityAttributes != nullptr && lpSecurityAttributes->lpSecurityDescriptor != nullptr)
        reg::SetKeySecurity(*phkResult,
                            reg::SelfRelative(lpSecurityAttributes->lpSecurityDescriptor));
    return rc;
}

HOSTAPI LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return reg::OpenKey(hKey, Name(lpSubKey), false, samDesired, phkResult, nullptr);
}

HOSTAPI LONG RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    // KEY_ALL_ACCESS includes write rights, so on a read-only HKEY_LOCAL_MACHINE this form fails
    // even for a key that exists.
    return RegCreateKeyExW(hKey, lpSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, phkResult,
                           nullptr);
}

HOSTAPI LONG RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
    // Full access is no obstacle on a read-only root here: OpenKey weighs the rights only when it
    // may create, and OnKey refuses the later changes.
    return RegOpenKeyExW(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

HOSTAPI LONG RegCloseKey(HKEY hKey) {
    return reg::CloseKey(hKey);
}

// Every call commits before it returns; there is nothing left to flush, only a handle to check.
HOSTAPI LONG RegFlushKey(HKEY hKey) {
    // The contents are thrown away; the query serves to run FindTarget and Verify.
    reg::KeyInfo info;
    return reg::QueryInfo(hKey, info);
}

HOSTAPI LONG RegConnectRegistryW(LPCWSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
    return reg::Connect(Name(lpMachineName), hKey, phkResult);
}

HOSTAPI LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType,
                              LPBYTE lpData, LPDWORD lpcbData) {
    // Deliver reads the count whenever there is a buffer.
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    reg::ValueRow row;
    LONG rc = reg::QueryValue(hKey, Name(lpValueName), lpData != nullptr, row);
    // For a missing value the answer depends on the call: ERROR_INVALID_PARAMETER when only the
    // size or type is asked for, ERROR_FILE_NOT_FOUND when a buffer is given.
    if (rc == ERROR_FILE_NOT_FOUND && lpData == nullptr) return ERROR_INVALID_PARAMETER;
    if (rc != ERROR_SUCCESS) return rc;
    // The length comes from row.size, since row.data is not filled for a size query.
    return reg::Deliver(row.type, row.data.data(), row.size, lpType, lpData, lpcbData);
}

HOSTAPI LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                            DWORD cbData) {
    return reg::SetValue(hKey, Name(lpValueName), dwType, lpData, cbData);
}

HOSTAPI LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return reg::DeleteValue(hKey, Name(lpValueName));
}

HOSTAPI LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    return reg::DeleteKey(hKey, Name(lpSubKey));
}

HOSTAPI LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                           LPWSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
    std::u16string name;
    uint64_t written = 0;
    if (LONG rc = reg::EnumKey(hKey, dwIndex, name, written)) return rc;
    // The name goes first: if it cannot be delivered, the class and the time are left unwritten.
    if (LONG rc = reg::PutName(std::u16string_view(name), lpName, lpcchName)) return rc;
    reg::PutNoClass(lpClass, lpcchClass);
    reg::PutFileTime(written, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

HOSTAPI LONG RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
    // The by-value parameter doubles as the in-out count, so the length written back is not seen
    // by the caller.
    return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

HOSTAPI LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                           LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    reg::ValueRow row;
    if (LONG rc = reg::EnumValue(hKey, dwIndex, lpData != nullptr, row)) return rc;
    // A name that cannot be delivered ends the call before the type, data or data size is written.
    if (LONG rc = reg::PutName(std::u16string_view(row.name), lpValueName, lpcchValueName))
        return rc;
    return reg::Deliver(row.type, row.data.data(), row.size, lpType, lpData, lpcbData);
}

HOSTAPI LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD,
                              LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                              LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                              LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                              LPFILETIME lpftLastWriteTime) {
    reg::KeyInfo info;
    if (LONG rc = reg::QueryInfo(hKey, info)) return rc;
    reg::PutNoClass(lpClass, lpcchClass);
    if (lpcSubKeys != nullptr) *lpcSubKeys = info.subKeys;
    if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = info.maxSubKeyName;
    // Matches PutNoClass above: keys have no class here, so the longest is 0.
    if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
    if (lpcValues != nullptr) *lpcValues = info.values;
    if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = info.maxValueName;
    if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = info.maxValueData;
    if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
    reg::PutFileTime(info.written, lpftLastWriteTime);
    return ERROR_SUCCESS;
}
