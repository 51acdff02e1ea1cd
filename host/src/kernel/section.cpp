// Sections: a named one is a named object whose bytes follow its header in the object file; an
// unnamed one is a memfd. Views are shared mappings of either.
#include "host/section.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "host/base.h"
#include "kernel/named.h"
#include "kernel/object.h"
#include "util/codepage.h"

namespace host {
namespace {

// Creates and opens shared memory sections and maps views of them into the process. A SectionStore
// owns the descriptor behind the bytes; the handle's SectionObject shares it with every View made
// from it, so a view stays usable after the section's handle is closed. MapViewOfFile records each
// view by its start address in one locked table, which UnmapViewOfFile and FlushViewOfFile
// consult. For named sections, size and protection live in the object's shared header, and
// AddSection reads them from there.
constexpr uint64_t kAllocationGranularity = 65536;
constexpr DWORD kErrorMappedAlignment = 1132;
constexpr DWORD kErrorInvalidAddress = 487;

// What the bytes of a section are; kept by its handles' object and by every view.
class SectionStore {
public:
    explicit SectionStore(std::shared_ptr<NamedHold> hold) : hold_(std::move(hold)) {}
    explicit SectionStore(int memfd) : memfd_(memfd) {}
    ~SectionStore() {
        if (memfd_ >= 0) close(memfd_);
    }
    // A copy would close the same memfd a second time.
    SectionStore(const SectionStore&) = delete;
    SectionStore& operator=(const SectionStore&) = delete;

    int Fd() const { return hold_ ? hold_->Fd() : memfd_; }
    // Added to every mapping offset. mmap needs a page-aligned file offset, so the data offset of
    // named sections must be a multiple of the page size.
    uint64_t Start() const { return hold_ ? NamedHold::DataOffset() : 0; }

private:
    std::shared_ptr<NamedHold> hold_;
    int memfd_ = -1;
};

class SectionObject : public KernelObject {
public:
    SectionObject(std::shared_ptr<SectionStore> store, uint64_t size, DWORD protect)
        : store_(std::move(store)), size_(size), protect_(protect) {}
    void OnLastClose() override {
        // Declared before the guard so that it is destroyed after the lock is released: if this
        // was the last reference, the store is torn down outside lock_. From here on Store()
        // returns null, while existing views keep their own references.
        std::shared_ptr<SectionStore> last;
        std::lock_guard<std::mutex> guard(lock_);
        last.swap(store_);
    }
    std::shared_ptr<SectionStore> Store() {
        std::lock_guard<std::mutex> guard(lock_);
        return store_;
    }
    uint64_t Size() const { return size_; }
    DWORD Protect() const { return protect_; }

private:
    std::mutex lock_;
    std::shared_ptr<SectionStore> store_;
    const uint64_t size_;
    const DWORD protect_;
};

struct View {
    // Keeps the bytes' owner alive for as long as the view is in the table, whatever happens to
    // the section's handle.
    std::shared_ptr<SectionStore> store;
    size_t length;
};

struct ViewTable {
    std::mutex lock;
    std::map<const void*, View> views;
};

ViewTable& Views() {
    static auto* table = new ViewTable;  // views may outlive static destructors
    return *table;
}

// Page protection without the SEC_ flags of the high bits.
DWORD BaseProtect(DWORD flProtect) {
    // For example, PAGE_READWRITE | SEC_COMMIT is 0x08000004 and becomes 0x04.
    return flProtect & 0xFF;
}

HANDLE CreateUnnamed(uint64_t size, DWORD protect) {
    int fd = memfd_create("section", MFD_CLOEXEC);
    // The new file is empty until ftruncate gives it its size, filled with zeros. A size too large
    // for off_t turns negative and fails here too.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (fd >= 0) close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    HANDLE h = AddHandle(
        std::make_shared<SectionObject>(std::make_shared<SectionStore>(fd), size, protect));
    // Clears the last error on success, so a caller testing for ERROR_ALREADY_EXISTS is not misled
    // by an older value.
    SetLastError(0);
    return h;
}

HANDLE AddSection(std::shared_ptr<NamedHold> hold, bool existed) {
    // Leaves the last error as it stands when there is no section to add.
    if (!hold) return 0;
    uint64_t size;
    DWORD protect;
    {
        // Size and protection come from the shared header, under its guard, because an existing
        // section may differ from what this caller asked for.
        NamedGuard guard(hold->Header());
        size = hold->Header().state.section.size;
        protect = hold->Header().state.section.protect;
    }
    HANDLE h = AddHandle(std::make_shared<SectionObject>(
        std::make_shared<SectionStore>(std::move(hold)), size, protect));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
    return h;
}

}  // namespace
}  // namespace host

HOSTAPI HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                  DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
    // Only sections without a file of their own are supported.
    if (hFile != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const DWORD protect = host::BaseProtect(flProtect);
    // Joins the two halves: high 1 and low 0 give 4 GiB.
    const uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if ((protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) ||
        size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An empty name counts as no name, so each such call makes a separate section.
    if (lpName == nullptr || *lpName == 0) return host::CreateUnnamed(size, protect);
    bool existed = false;
    auto hold = host::NamedHold::Acquire(
        lpName, host::NamedKind::Section, true, size,
        [&](host::NamedHeader& h) {
            h.state.section.size = size;
            h.state.section.protect = protect;
        },
        existed);
    return host::AddSection(std::move(hold), existed);
}

HOSTAPI HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                  DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
    return CreateFileMappingW(hFile, lpAttributes, flProtect, dwMaximumSizeHigh, dwMaximumSizeLow,
                              host::WideArg(lpName));
}

HOSTAPI HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR lpName) {
    if (lpName == nullptr || *lpName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool existed = false;
    auto hold =
        host::NamedHold::Acquire(lpName, host::NamedKind::Section, false, 0, nullptr, existed);
    // Passes false instead of existed, because finding the section is the expected result of
    // opening it; success leaves the last error at 0.
    return host::AddSection(std::move(hold), false);
}

HOSTAPI HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
    return OpenFileMappingW(dwDesiredAccess, bInheritHandle, host::WideArg(lpName));
}

HOSTAPI LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                             DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                             SIZE_T dwNumberOfBytesToMap) {
    auto section = host::LookupHandleAs<host::SectionObject>(hFileMappingObject);
    // Null for a handle of another kind and for a section whose last handle has been closed. The
    // local reference keeps the descriptor open through the mmap below.
    auto store = section ? section->Store() : nullptr;
    if (!store) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % host::kAllocationGranularity != 0) {
        SetLastError(host::kErrorMappedAlignment);
        return nullptr;
    }
    const uint64_t size = section->Size();
    // offset >= size is tested first so that size - offset cannot wrap. In a section of 100000
    // bytes, offset 65536 leaves 34464, so a request for 40000 is refused.
    if (offset >= size || dwNumberOfBytesToMap > size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Zero bytes asks for everything from the offset to the section's end.
    const size_t length =
        dwNumberOfBytesToMap != 0 ? dwNumberOfBytesToMap : static_cast<size_t>(size - offset);

    // FILE_MAP_COPY alone asks for a private copy; its bit is also part of FILE_MAP_ALL_ACCESS.
    const bool copy = dwDesiredAccess == FILE_MAP_COPY;
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    // Shared writing needs a section that is not read-only. A private copy is allowed on a
    // read-only one, since its writes never reach the section.
    if ((dwDesiredAccess & (FILE_MAP_COPY | FILE_MAP_WRITE | FILE_MAP_READ)) == 0 ||
        (write && !copy && section->Protect() == PAGE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const int prot = write || copy ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, store->Fd(),
                      static_cast<off_t>(store->Start() + offset));
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    host::ViewTable& views = host::Views();
    std::lock_guard<std::mutex> guard(views.lock);
    // Stores the length that munmap will need, since UnmapViewOfFile receives only the address.
    views.views[view] = host::View{std::move(store), length};
    return view;
}

HOSTAPI BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    host::View view;
    {
        host::ViewTable& views = host::Views();
        std::lock_guard<std::mutex> guard(views.lock);
        auto it = views.views.find(lpBaseAddress);
        // Only the exact start address of a view is accepted, not an address inside it.
        if (it == views.views.end()) {
            SetLastError(host::kErrorInvalidAddress);
            return FALSE;
        }
        view = std::move(it->second);
        // The entry goes before munmap. Once the range is unmapped, another thread may be given
        // the same address, and erasing afterwards could remove that thread's new view.
        views.views.erase(it);
    }
    munmap(const_cast<void*>(lpBaseAddress), view.length);
    return TRUE;  // the last view of a closed section releases it here, with view.store
}

HOSTAPI BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T) {
    host::ViewTable& views = host::Views();
    std::lock_guard<std::mutex> guard(views.lock);
    // Shared memory needs no writing back; the address must still lie in one of our views.
    auto it = views.views.upper_bound(lpBaseAddress);
    bool inView = false;
    if (it != views.views.begin()) {
        --it;
        auto* start = static_cast<const char*>(it->first);
        // The step back already ensures start <= address, so only the end needs checking.
        inView = static_cast<const char*>(lpBaseAddress) < start + it->second.length;
    }
    if (!inView) {
        SetLastError(host::kErrorInvalidAddress);
        return FALSE;
    }
    return TRUE;
}
