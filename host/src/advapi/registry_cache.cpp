// The registry's read cache and the device-wide count of changes that keeps it honest.
//
// Every process of a device maps run/registry.seq. A writer makes the count odd before its
// first change and even again once its transaction has ended, holding a lock on the file
// meanwhile, so a reader that finds the same even count before and after its query knows that
// no change was committed in between. A read that finds the count unchanged since the cache
// was filled answers without asking the database, or even looking at its file: the page also
// names the database file, which the writer that opens a new one records. A database file
// deleted by hand while the device runs is therefore noticed once a writer has made it again.
//
// Whether the count's own file is still the device's (a device made afresh under the same name
// has a new one) is asked of the file by every writer, but by readers only every
// kCounterCheckInterval: every read of every thread passes here, and the question costs a call
// into the kernel on a descriptor that all threads share. A device made afresh by this process
// (InitDevice) is looked for at the next read.
#include "advapi/registry_cache.h"

#include "advapi/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "host/device.h"
#include "util/read_mostly_mutex.h"

namespace host::registry {

// The mapped page of one device: the count, and the database file it counts the changes of, so
// that a reader learns of a database made afresh without looking at the file. Writers lock the
// descriptor.
class ChangeCounter {
public:
    ~ChangeCounter() {
        if (page_ != nullptr) munmap(page_, kSize);
        if (fd_ >= 0) close(fd_);
    }

    static std::shared_ptr<ChangeCounter> Open(const std::filesystem::path& runDir) {
        auto counter = std::make_shared<ChangeCounter>();
        std::string file = (runDir / "registry.seq").string();
        counter->fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (counter->fd_ < 0) return nullptr;
        struct stat st;
        if (fstat(counter->fd_, &st) != 0) return nullptr;
        // Never shrunk: another process may have mapped it already.
        if (st.st_size < static_cast<off_t>(kSize) && ftruncate(counter->fd_, kSize) != 0)
            return nullptr;
        void* page = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, counter->fd_, 0);
        if (page == MAP_FAILED) return nullptr;
        counter->page_ = static_cast<uint64_t*>(page);
        return counter;
    }

    // False once the file was deleted, as when the device is made afresh under the same name.
    bool Live() const {
        struct stat st;
        return fstat(fd_, &st) == 0 && st.st_nlink > 0;
    }

    uint64_t Load() const { return Word(kCount).load(); }
    // The database the count belongs to; inode 0 while no writer has said.
    void Database(dev_t& device, ino_t& inode) const {
        device = static_cast<dev_t>(Word(kDevice).load());
        inode = static_cast<ino_t>(Word(kInode).load());
    }

    // The lock is what makes the count's parity mean something: one writer at a time between
    // odd and even. A writer that died while odd leaves it odd; the next one moves past it.
    bool BeginChange() {
        if (flock(fd_, LOCK_EX) != 0) return false;
        auto count = Word(kCount);
        count.fetch_add(count.load() % 2 == 0 ? 1 : 2);
        return true;
    }
    void EndChange() {
        Word(kCount).fetch_add(1);
        flock(fd_, LOCK_UN);
    }

    // A writer that opened the database records it, ending what readers had of another file.
    void NoteDatabase(dev_t device, ino_t inode) {
        dev_t knownDevice;
        ino_t knownInode;
        Database(knownDevice, knownInode);
        if (knownDevice == device && knownInode == inode) return;
        if (!BeginChange()) return;
        Word(kDevice).store(device);
        Word(kInode).store(inode);
        EndChange();
    }

private:
    static constexpr size_t kSize = 4096;
    static constexpr size_t kCount = 0, kDevice = 1, kInode = 2;
    std::atomic_ref<uint64_t> Word(size_t index) const {
        return std::atomic_ref<uint64_t>(page_[index]);
    }
    int fd_ = -1;
    uint64_t* page_ = nullptr;
};

namespace {

// Beyond these the cache starts again empty rather than grow without bound.
constexpr size_t kMaxEntries = 4096;
constexpr size_t kMaxBytes = 1 << 20;
// How long readers go on with the count's file without asking whether it was deleted.
constexpr auto kCounterCheckInterval = std::chrono::milliseconds(50);

struct NameKey {
    int64_t id;
    std::string folded;
    bool operator==(const NameKey&) const = default;
};
struct NameKeyHash {
    size_t operator()(const NameKey& k) const {
        return std::hash<std::string>()(k.folded) ^
               (std::hash<int64_t>()(k.id) * 0x9E3779B97F4A7C15ull);
    }
};

struct CachedValueEntry {
    bool found = false;
    bool withData = false;
    ValueRow row;
};

struct Cache {
    // Look-ups, the common case, share it; filling and emptying the cache take it alone.
    ReadMostlyMutex lock;
    // The device whose counter is mapped.
    std::filesystem::path root;
    std::shared_ptr<ChangeCounter> counter;
    // The database and the count the entries were read under.
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t count = 1;  // odd: nothing read yet
    std::unordered_map<int64_t, bool> keys;
    std::unordered_map<NameKey, int64_t, NameKeyHash> children;
    std::unordered_map<NameKey, CachedValueEntry, NameKeyHash> values;
    size_t bytes = 0;
    // When a reader last found the count's file alive (steady clock, in its own ticks), and
    // how many devices this process had made by then.
    std::atomic<std::chrono::steady_clock::rep> counterCheckedAt{0};
    std::atomic<uint64_t> devicesMadeAtCheck{0};
    std::atomic<uint64_t> devicesMade{0};

    // A reader asks the count's file whether it is still there only now and then, and after
    // this process made a device. `made` goes to CounterChecked.
    bool CounterCheckDue(uint64_t& made) const {
        made = devicesMade.load();
        const auto since = std::chrono::steady_clock::now().time_since_epoch().count() -
                           counterCheckedAt.load(std::memory_order_relaxed);
        return made != devicesMadeAtCheck.load() ||
               since >= std::chrono::steady_clock::duration(kCounterCheckInterval).count();
    }
    void CounterChecked(uint64_t made) {
        devicesMadeAtCheck.store(made);
        counterCheckedAt.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                               std::memory_order_relaxed);
    }

    void Clear() {
        keys.clear();
        children.clear();
        values.clear();
        bytes = 0;
    }

    // The counter of the device at `at`, mapped anew when the device or its run folder changed.
    std::shared_ptr<ChangeCounter> CounterFor(const std::filesystem::path& at) {
        if (counter != nullptr && at == root && counter->Live()) return counter;
        Clear();
        count = 1;
        counter = ChangeCounter::Open(at / "run");
        if (counter == nullptr) {
            std::error_code ec;
            std::filesystem::create_directories(at / "run", ec);
            counter = ChangeCounter::Open(at / "run");
        }
        root = at;
        return counter;
    }

    // The stamp still holds: same database, no change begun since. Its lock held.
    bool Holds(CacheStamp& stamp) const {
        if (!stamp.usable) return false;
        if (counter == nullptr || stamp.root != root || counter->Load() != stamp.count) {
            stamp.usable = false;
            return false;
        }
        return true;
    }

    // The entries were read under this stamp's count and database. Its lock held.
    bool Current(const CacheStamp& stamp) const {
        return count == stamp.count && device == stamp.device && inode == stamp.inode;
    }

    // Holds, and the entries are made the stamp's: those of an older count are dropped once
    // the first answer under a new one arrives. Its lock held alone.
    bool HoldsForFilling(CacheStamp& stamp) {
        if (!Holds(stamp)) return false;
        if (!Current(stamp)) {
            Clear();
            count = stamp.count;
            device = stamp.device;
            inode = stamp.inode;
        }
        return true;
    }

    void Count(size_t entryBytes) {
        bytes += entryBytes;
        if (keys.size() + children.size() + values.size() > kMaxEntries || bytes > kMaxBytes)
            Clear();
    }
};

Cache& TheCache() {
    static auto* cache = new Cache;  // used until the process ends
    return *cache;
}

// The count and the database it counts, read from the counter into the stamp.
void ReadCounter(const ChangeCounter& counter, CacheStamp& stamp) {
    stamp.count = counter.Load();
    counter.Database(stamp.device, stamp.inode);
    // The file recorded must be the one the count was read with: no writer between.
    stamp.unrecorded = stamp.inode == 0;
    stamp.usable = stamp.inode != 0 && stamp.count % 2 == 0 && counter.Load() == stamp.count;
}

}  // namespace

CacheStamp BeginCachedRead() {
    CacheStamp stamp;
    stamp.root = DeviceRoot();
    Cache& cache = TheCache();
    uint64_t made = 0;
    std::shared_ptr<ChangeCounter> counter;
    {
        // The common case reads the mapped count under the lock, copying nothing.
        std::shared_lock<ReadMostlyMutex> guard(cache.lock);
        if (cache.counter != nullptr && cache.root == stamp.root) {
            if (!cache.CounterCheckDue(made)) {
                ReadCounter(*cache.counter, stamp);
                return stamp;
            }
            counter = cache.counter;
        }
    }
    // The file is looked at outside the lock, and seldom: every read of every thread passes
    // here.
    if (counter != nullptr) {
        if (counter->Live())
            cache.CounterChecked(made);
        else
            counter = nullptr;
    }
    if (counter == nullptr) {
        made = cache.devicesMade.load();
        std::lock_guard<ReadMostlyMutex> guard(cache.lock);
        counter = cache.CounterFor(stamp.root);
        if (counter != nullptr) cache.CounterChecked(made);
    }
    if (counter != nullptr) ReadCounter(*counter, stamp);
    return stamp;
}

bool CachedKeyExists(CacheStamp& stamp, int64_t id, bool& exists) {
    Cache& cache = TheCache();
    std::shared_lock<ReadMostlyMutex> guard(cache.lock);
    if (!cache.Holds(stamp) || !cache.Current(stamp)) return false;
    auto it = cache.keys.find(id);
    if (it == cache.keys.end()) return false;
    exists = it->second;
    return true;
}

bool CachedChild(CacheStamp& stamp, int64_t parent, const std::string& folded, int64_t& id) {
    Cache& cache = TheCache();
    std::shared_lock<ReadMostlyMutex> guard(cache.lock);
    if (!cache.Holds(stamp) || !cache.Current(stamp)) return false;
    auto it = cache.children.find(NameKey{parent, folded});
    if (it == cache.children.end()) return false;
    id = it->second;
    return true;
}

bool CachedValue(CacheStamp& stamp, int64_t key, const std::string& folded, bool withData,
                 bool& found, ValueRow& row) {
    Cache& cache = TheCache();
    std::shared_lock<ReadMostlyMutex> guard(cache.lock);
    if (!cache.Holds(stamp) || !cache.Current(stamp)) return false;
    auto it = cache.values.find(NameKey{key, folded});
    if (it == cache.values.end()) return false;
    const CachedValueEntry& entry = it->second;
    if (entry.found && withData && !entry.withData) return false;
    found = entry.found;
    if (found) {
        row.name = entry.row.name;
        row.type = entry.row.type;
        row.size = entry.row.size;
        if (withData)
            row.data = entry.row.data;
        else
            row.data.clear();
    }
    return true;
}

void RememberKeyExists(CacheStamp& stamp, int64_t id, bool exists) {
    Cache& cache = TheCache();
    std::lock_guard<ReadMostlyMutex> guard(cache.lock);
    if (!cache.HoldsForFilling(stamp)) return;
    cache.keys[id] = exists;
    cache.Count(sizeof(int64_t));
}

void RememberChild(CacheStamp& stamp, int64_t parent, const std::string& folded, int64_t id) {
    Cache& cache = TheCache();
    std::lock_guard<ReadMostlyMutex> guard(cache.lock);
    if (!cache.HoldsForFilling(stamp)) return;
    cache.children[NameKey{parent, folded}] = id;
    cache.Count(folded.size() + sizeof(int64_t));
}

void RememberValue(CacheStamp& stamp, int64_t key, const std::string& folded, bool withData,
                   bool found, const ValueRow& row) {
    Cache& cache = TheCache();
    std::lock_guard<ReadMostlyMutex> guard(cache.lock);
    if (!cache.HoldsForFilling(stamp)) return;
    CachedValueEntry& entry = cache.values[NameKey{key, folded}];
    entry.found = found;
    entry.withData = withData;
    if (found) entry.row = row;
    cache.Count(folded.size() + (found ? row.name.size() * 2 + row.data.size() : 0));
}

bool ChangeMark::Begin(const std::filesystem::path& root) {
    if (counter_ != nullptr) return true;
    std::shared_ptr<ChangeCounter> counter;
    {
        Cache& cache = TheCache();
        std::lock_guard<ReadMostlyMutex> guard(cache.lock);
        counter = cache.CounterFor(root);
    }
    if (counter == nullptr || !counter->BeginChange()) return false;
    counter_ = std::move(counter);
    return true;
}

bool NoteDatabase(const std::filesystem::path& root, dev_t device, ino_t inode) {
    std::shared_ptr<ChangeCounter> counter;
    {
        Cache& cache = TheCache();
        std::lock_guard<ReadMostlyMutex> guard(cache.lock);
        counter = cache.CounterFor(root);
    }
    if (counter == nullptr) return false;
    counter->NoteDatabase(device, inode);
    return true;
}

void DeviceMade() {
    ++TheCache().devicesMade;
}

void ChangeMark::End() {
    if (counter_ == nullptr) return;
    counter_->EndChange();
    counter_.reset();
}

}  // namespace host::registry
