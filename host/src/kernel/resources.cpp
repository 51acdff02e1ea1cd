// FindResource, LoadResource, LoadString and the version block functions over the table a
// module exports (host/resource_table.h).
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "host/base.h"
#include "host/modules.h"
#include "kernel/modules_loader.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

// Finds resource entries in a module's table, hands them out as handles, and reads strings and
// version blocks from the same table. Find turns a module, type and name into a handle, and
// EntryOf turns that handle back into its entry for the load, lock and size calls. The string
// loaders go through StringOf, which returns a pointer into the module's own data. VersionBlock
// copies a module file's block out, and VerQueryValueW later walks the caller's copy without
// touching the module. The lookups that start from a module or a file name hold LoaderLock while
// they read the table.
constexpr uint16_t kString = 6;
constexpr uint16_t kVersion = 16;

// What FindResource names and HRSRC/HGLOBAL stand for: one entry of a loaded module's table.
class ResourceObject : public KernelObject {
public:
    ResourceObject(std::weak_ptr<ModuleObject> module, const HostResourceEntry* entry)
        : module_(std::move(module)), entry_(entry) {}
    // Null once the module is unloaded.
    const HostResourceEntry* Entry() const { return module_.expired() ? nullptr : entry_; }

private:
    // Weak, so an open resource handle does not keep its module loaded; entry_ points into the
    // module's table and is given out only while the module lives.
    std::weak_ptr<ModuleObject> module_;
    const HostResourceEntry* entry_;
};

// A type or name as the caller gives it: an integer, "#n", or text.
struct Key {
    // When this is set, Matches ignores text.
    std::optional<uint16_t> number;
    std::u16string text;
};

// Accepts "#" followed by one to five decimal digits as a number: "#16" gives 16. "#70000" exceeds
// 0xFFFF and "#1a" has a non-digit, so both stay text and can only match an entry of that name.
// The length limit also keeps n far from overflow.
Key KeyOf(std::u16string text) {
    Key key;
    if (text.size() > 1 && text.size() <= 6 && text[0] == u'#') {
        uint32_t n = 0;
        bool digits = true;
        for (size_t i = 1; i < text.size(); ++i) {
            digits = digits && text[i] >= u'0' && text[i] <= u'9';
            n = n * 10 + (text[i] - u'0');
        }
        if (digits && n <= 0xFFFF) {
            key.number = static_cast<uint16_t>(n);
            return key;
        }
    }
    key.text = std::move(text);
    return key;
}

Key KeyW(LPCWSTR p) {
    // The pointer value itself is the id here and must not be dereferenced.
    if (IS_INTRESOURCE(p)) return Key{static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(p)), {}};
    return KeyOf(p);
}

// Numbers match only entries without a name, and text only entries with one, so an entry named
// "16" is not found by the number 16. Text is compared without regard to case.
bool Matches(const char16_t* name, uint16_t id, const Key& key) {
    if (key.number) return name == nullptr && id == *key.number;
    return name != nullptr && EqualNoCase(name, key.text);
}

// Sets the platform's error for what is missing when nothing matches.
const HostResourceEntry* FindEntry(const HostResourceDirectory* table, const Key& type,
                                   const Key& name) {
    if (table == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // Remembers whether any entry had the wanted type, so that a failed search can report a
    // missing name apart from a missing type. The first match wins.
    bool typeSeen = false;
    for (uint32_t i = 0; i < table->count; ++i) {
        const HostResourceEntry& e = table->entries[i];
        if (!Matches(e.typeName, e.typeId, type)) continue;
        typeSeen = true;
        if (Matches(e.name, e.nameId, name)) return &e;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HRSRC Find(HMODULE hModule, const Key& name, const Key& type) {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    auto module = ModuleFromHandle(hModule);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const HostResourceEntry* entry = FindEntry(module->resources, type, name);
    if (entry == nullptr) return 0;
    // The reference creates a zero slot on the first lookup of an entry. Later lookups find the
    // stored handle, so repeated calls for one resource return the same value and do not add
    // handles.
    HRSRC& h = module->resourceHandles[entry];
    if (h == 0) h = AddHandle(std::make_shared<ResourceObject>(module, entry));
    return h;
}

// Sets ERROR_INVALID_HANDLE both for a handle that is not a resource and for one whose module has
// been unloaded, so callers only need to test for null.
const HostResourceEntry* EntryOf(uint32_t h) {
    auto r = LookupHandleAs<ResourceObject>(h);
    const HostResourceEntry* entry = r ? r->Entry() : nullptr;
    if (entry == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return entry;
}

// String `id` of a module: its text (not NUL-terminated) and length, or false when absent.
bool StringOf(HINSTANCE hInstance, UINT id, const char16_t*& text, size_t& length) {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    auto module = ModuleFromHandle(hInstance);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (id > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    // Strings are stored in blocks of sixteen, numbered from 1. String 100 lies in block (100 >>
    // 4) + 1 = 7, at position 100 & 15 = 4.
    const HostResourceEntry* block = FindEntry(module->resources, Key{kString, {}},
                                               Key{static_cast<uint16_t>((id >> 4) + 1), {}});
    if (block == nullptr) return false;
    // Sixteen counted texts; an absent one has count 0.
    auto units = static_cast<const char16_t*>(block->data);
    // Counted in UTF-16 units, like the positions and lengths below.
    size_t available = block->size / 2;
    size_t at = 0;
    for (UINT i = 0; i < (id & 15); ++i) {
        if (at >= available) break;
        // Steps over one count unit and its text. An absent string has count 0 and still takes up
        // its count unit, which keeps the later positions right.
        at += 1 + units[at];
    }
    // The tests run in this order so that units[at] is read only when at lies inside the block.
    // The last one refuses a text that would run past the block's end.
    if (at >= available || units[at] == 0 || at + 1 + units[at] > available) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    // Points into the module's data, so the text is usable only while the module stays loaded.
    text = units + at + 1;
    length = units[at];
    return true;
}

// The version block of a module file; the module is opened only for reading when it is not
// loaded (its static constructors run, its entry point does not).
std::optional<std::vector<uint8_t>> VersionBlock(LPCWSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    // The canonical path resolves symbolic links, so LoadedModule is asked about the real file
    // whichever way the caller spelled it.
    auto file = FindModuleFile(fileName);
    std::error_code ec;
    std::filesystem::path canonical =
        file ? std::filesystem::canonical(*file, ec) : std::filesystem::path();
    if (!file || ec) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    void* dl = nullptr;
    const HostResourceDirectory* table = nullptr;
    // A module that is already loaded supplies its table directly; dl then stays null and nothing
    // is closed at the end.
    if (auto module = LoadedModule(canonical)) {
        table = module->resources;
    } else {
        dl = dlopen(canonical.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (dl == nullptr) {
            SetLastError(ERROR_INVALID_DATA);
            return std::nullopt;
        }
        table = ResourceTableOf(dl);
    }
    std::optional<std::vector<uint8_t>> block;
    if (const HostResourceEntry* e =
            FindEntry(table, Key{kVersion, {}}, Key{VS_VERSION_INFO, {}})) {
        auto bytes = static_cast<const uint8_t*>(e->data);
        // The bytes are copied because e->data belongs to the module's image, which the dlclose
        // below may unmap.
        block.emplace(bytes, bytes + e->size);
    }
    if (dl != nullptr) dlclose(dl);
    return block;
}

// Copies the bytes instead of casting the pointer, so p need not be aligned.
uint16_t WordAt(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

size_t Align4(size_t n) {
    return (n + 3) & ~size_t{3};
}

// One node of a version block: see rcgen's version.cpp for the layout.
struct VersionNode {
    const uint8_t* start = nullptr;
    size_t length = 0;
    // Counts UTF-16 units when type is 1, and bytes otherwise.
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::u16string key;
    size_t valueOffset = 0;     // from start
    size_t childrenOffset = 0;  // from start

    // Reads the node at `p`, at most `limit` bytes; false when it does not fit.
    bool Read(const uint8_t* p, size_t limit) {
        if (limit < 6) return false;
        start = p;
        // The node's whole size, covering header, key, value and all children. Read requires at
        // least the six header bytes, which also guarantees that a walk over siblings moves
        // forward.
        length = WordAt(p);
        valueLength = WordAt(p + 2);
        type = WordAt(p + 4);
        if (length < 6 || length > limit) return false;
        key.clear();
        size_t at = 6;
        // The key starts after the three header words and ends at a zero unit. Running out of the
        // node before that zero makes the read fail.
        for (; at + 1 < length; at += 2) {
            char16_t c = WordAt(p + at);
            if (c == 0) break;
            key.push_back(c);
        }
        if (at + 1 >= length) return false;
        // Skips the terminator and rounds up to four, counted from the node's start. With the key
        // VS_VERSION_INFO, the terminator is at 6 + 30 = 36, so the value starts at Align4(38) =
        // 40; a 52-byte value puts the children at 92.
        valueOffset = Align4(at + 2);
        size_t valueBytes = type == 1 ? valueLength * size_t{2} : valueLength;
        // A node without a value may end before the padded value offset, so the bound applies only
        // when there is a value.
        if (valueOffset + valueBytes > length && valueLength != 0) return false;
        childrenOffset = Align4(valueOffset + valueBytes);
        return true;
    }
};

}  // namespace
}  // namespace host

using host::EntryOf;

HOSTAPI HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    if (lpName == nullptr || lpType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return host::Find(hModule, host::KeyW(lpName), host::KeyW(lpType));
}

HOSTAPI HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return FindResourceW(hModule, host::WideArg::NameOrAtom(lpName),
                         host::WideArg::NameOrAtom(lpType));
}

// The resource is already in memory, so the HRSRC doubles as the HGLOBAL; this only checks that it
// still refers to a loaded module's entry.
HOSTAPI HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    return EntryOf(hResInfo) != nullptr ? hResInfo : 0;
}

// Returns the module's own bytes, not a copy: they must not be written to, and they end with the
// module.
HOSTAPI LPVOID LockResource(HGLOBAL hResData) {
    const HostResourceEntry* e = EntryOf(hResData);
    return e != nullptr ? const_cast<void*>(e->data) : nullptr;
}

HOSTAPI DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    const HostResourceEntry* e = EntryOf(hResInfo);
    return e != nullptr ? e->size : 0;
}

// FALSE means success for this call. The handle stays cached in the module for later lookups, so
// nothing is released.
HOSTAPI BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

HOSTAPI int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = nullptr;
    size_t length = 0;
    bool found = host::StringOf(hInstance, uID, text, length);
    if (cchBufferMax == 0) {
        // The caller wants the text itself, read-only and without NUL.
        const char16_t* pointer = found ? text : nullptr;
        // lpBuffer is treated as storage for a pointer, which the caller must have provided. A
        // missing string stores null there.
        std::memcpy(lpBuffer, &pointer, sizeof pointer);
        return found ? static_cast<int>(length) : 0;
    }
    // One unit is kept for the NUL: a text of 10 units in a buffer of 5 yields 4 units, and 4 is
    // returned. A missing string leaves an empty text and returns 0.
    size_t n = found ? std::min(length, static_cast<size_t>(cchBufferMax) - 1) : 0;
    if (n > 0) std::memcpy(lpBuffer, text, n * sizeof(char16_t));
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}

HOSTAPI int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    // Unlike LoadStringW, a size of 0 is refused, since there is no ANSI text in the module to
    // point to.
    if (lpBuffer == nullptr || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = nullptr;
    size_t length = 0;
    std::string ansi;
    if (host::StringOf(hInstance, uID, text, length))
        ansi = host::WideToAnsi(std::u16string_view(text, length));
    size_t n = std::min(ansi.size(), static_cast<size_t>(cchBufferMax) - 1);
    std::memcpy(lpBuffer, ansi.data(), n);
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}

HOSTAPI DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle != nullptr) *lpdwHandle = 0;
    auto block = host::VersionBlock(lptstrFilename);
    return block ? static_cast<DWORD>(block->size()) : 0;
}

HOSTAPI BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (lpData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto block = host::VersionBlock(lptstrFilename);
    if (!block) return FALSE;
    // A dwLen below the block's size gives a shortened copy and still TRUE.
    std::memcpy(lpData, block->data(), std::min<size_t>(dwLen, block->size()));
    return TRUE;
}

HOSTAPI BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto bytes = static_cast<const uint8_t*>(pBlock);
    host::VersionNode node;
    // No buffer size is passed in, so the block's own length word serves as the limit for the root
    // node.
    if (!node.Read(bytes, host::WordAt(bytes))) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::u16string_view path(lpSubBlock);
    size_t at = 0;
    while (at < path.size()) {
        while (at < path.size() && path[at] == u'\\') ++at;
        // Takes the next path component. Repeated backslashes are skipped, and a path that is
        // empty or just "\" leaves the loop with the root node, whose value is then returned.
        size_t end = std::min(path.find(u'\\', at), path.size());
        if (end == at) break;
        std::u16string_view part = path.substr(at, end - at);
        at = end;
        bool found = false;
        // Searches the current node's direct children, each starting on a four-byte boundary
        // counted from that node's start. It stops when fewer than six bytes remain or a child
        // does not fit.
        for (size_t child = node.childrenOffset; child + 6 <= node.length;) {
            host::VersionNode next;
            if (!next.Read(node.start + child, node.length - child)) break;
            if (host::EqualNoCase(next.key, part)) {
                // Descends one level. The copied node has its own start, so its offsets stay
                // correct for the next component.
                node = next;
                found = true;
                break;
            }
            child = host::Align4(child + next.length);
        }
        if (!found) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
    }
    *lplpBuffer = const_cast<uint8_t*>(node.start + node.valueOffset);
    // Reported in the node's own unit: UTF-16 units for text, bytes for binary values.
    if (puLen != nullptr) *puLen = node.valueLength;
    return TRUE;
}
