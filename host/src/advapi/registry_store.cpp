#include "advapi/registry_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include "host/device.h"
#include "host/winerror.h"
#include "util/read_mostly_mutex.h"
#include "util/utf.h"

namespace host::registry {
namespace {

// Keys get AUTOINCREMENT ids so that a deleted key's id is never given to a new key: a handle
// holds the id and must find its key gone rather than some later key. Values keep their rowid
// when overwritten, so an update leaves the enumeration order alone.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  written INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, folded);"
    "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent);"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, folded);"
    "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key);"
    "CREATE TABLE IF NOT EXISTS keysec("
    "  key INTEGER PRIMARY KEY,"
    "  descriptor BLOB NOT NULL);"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
    "  (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),"
    "  (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
    "  (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
    "  (4, 0, 'HKEY_USERS', 'HKEY_USERS'),"
    "  (5, 0, 'HKEY_PERFORMANCE_DATA', 'HKEY_PERFORMANCE_DATA'),"
    "  (6, 0, 'HKEY_CURRENT_CONFIG', 'HKEY_CURRENT_CONFIG'),"
    "  (7, 0, 'HKEY_DYN_DATA', 'HKEY_DYN_DATA');";

// Writers of other processes are waited for this long before a call gives up.
constexpr int kBusyTimeoutMs = 60000;

// Which opening of a device's database a connection is on. Connections to one file agree, so
// that a key handle opened through one is valid through another; a file made afresh under the
// same root (or another device) gets a new number.
uint64_t GenerationOf(const std::filesystem::path& root, dev_t device, ino_t inode) {
    // Every read transaction asks; the answer seldom changes. Used until the process ends.
    static auto* lock = new ReadMostlyMutex;
    static std::filesystem::path* lastRoot = new std::filesystem::path;
    static dev_t lastDevice = 0;
    static ino_t lastInode = 0;
    static uint64_t generation = 0;
    auto same = [&] {
        return generation != 0 && *lastRoot == root && lastDevice == device && lastInode == inode;
    };
    {
        std::shared_lock<ReadMostlyMutex> guard(*lock);
        if (same()) return generation;
    }
    std::lock_guard<ReadMostlyMutex> guard(*lock);
    if (!same()) {
        ++generation;
        *lastRoot = root;
        lastDevice = device;
        lastInode = inode;
    }
    return generation;
}

}  // namespace

struct Connection {
    std::mutex mutex;
    std::filesystem::path root;
    sqlite3* db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements;
    uint64_t generation = 0;
    dev_t fileDevice = 0;
    ino_t fileInode = 0;

    // The file it was opened on is still the device's registry (not deleted or replaced, as
    // when a device is made afresh under the same name).
    bool SameFile(const std::filesystem::path& current) const {
        struct stat st;
        return current == root && stat((current / "registry.db").c_str(), &st) == 0 &&
               st.st_dev == fileDevice && st.st_ino == fileInode;
    }

    void Close() {
        for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
        statements.clear();
        if (db != nullptr) sqlite3_close(db);
        db = nullptr;
    }

    // Opens the database of the current device unless it is open already. 0 or an error. A
    // reader leaves making the file and its tables to the writer connection, which the caller
    // has made sure of.
    DWORD Ensure(bool reader) {
        std::filesystem::path current = DeviceRoot();
        if (db != nullptr && SameFile(current)) return 0;
        Close();
        std::string file = (current / "registry.db").string();
        bool chmodAfterOpen = false;
        if (!reader) {
            std::error_code ec;
            std::filesystem::create_directories(current, ec);
            // The database is the owner's alone; SQLite gives its journal files the mode of
            // the database file. It is made without opening it: closing any descriptor of the
            // file would drop every lock this process's connections hold on it, and another
            // process would then take itself for the last one, checkpoint and remove the
            // write-ahead log that this one still maps.
            if (mknod(file.c_str(), S_IFREG | 0600, 0) != 0 && errno != EEXIST)
                chmodAfterOpen = true;
        }
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (!reader) flags |= SQLITE_OPEN_CREATE;
        if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            Close();
            return ERROR_CANTOPEN;
        }
        // A file system that makes no files by mknod: SQLite made it, before any journal.
        if (chmodAfterOpen) chmod(file.c_str(), 0600);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (!reader) {
            // NORMAL is safe in WAL mode against a crash of the process; only a power cut may
            // lose the last writes, which a device database can afford.
            std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") +
                                "BEGIN IMMEDIATE;" + kSchema + "COMMIT;";
            if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                Close();
                return ERROR_BADDB;
            }
        }
        struct stat st;
        if (stat(file.c_str(), &st) != 0) {
            Close();
            return ERROR_CANTOPEN;
        }
        fileDevice = st.st_dev;
        fileInode = st.st_ino;
        root = current;
        generation = GenerationOf(root, fileDevice, fileInode);
        // Readers of every process must not answer from another file than this one.
        if (!reader && !NoteDatabase(root, fileDevice, fileInode)) {
            Close();
            return ERROR_CANTOPEN;
        }
        return 0;
    }
};

namespace {

// The connection that writes, used by one thread at a time under its mutex.
Connection& Conn() {
    static Connection* connection = new Connection;  // used until the process ends
    return *connection;
}

// Connections that only read, each used by one transaction at a time, so that the reads of
// several threads run side by side on the database's snapshots. Their number is bounded
// whatever the number of reading threads: each holds descriptors on the database and its log,
// and SQLite keeps a closed connection's database descriptor open for as long as any other
// connection of the process holds a lock on the file, which the writer connection always does.
// A reader beyond the bound waits for one to come back; a transaction never takes two.
constexpr size_t kMaxReaders = 16;
// An idle reader unused for this long is closed, so that the pool shrinks after a burst.
constexpr auto kReaderIdleTime = std::chrono::seconds(10);

struct IdleReader {
    Connection* connection;
    std::chrono::steady_clock::time_point since;
};

struct ReaderPool {
    std::mutex lock;
    std::condition_variable returned;
    // The most recently used last, so that the ones left unused age at the front.
    std::vector<IdleReader> idle;
    size_t open = 0;  // idle and in use
    size_t waiting = 0;
};

ReaderPool& Readers() {
    static auto* pool = new ReaderPool;  // used until the process ends
    return *pool;
}

// Takes the idle readers unused for too long out of the pool (its lock held); the caller
// closes them outside the lock.
void TakeAgedReaders(ReaderPool& pool, std::vector<Connection*>& aged) {
    const auto now = std::chrono::steady_clock::now();
    size_t count = 0;
    while (count < pool.idle.size() && now - pool.idle[count].since > kReaderIdleTime) ++count;
    for (size_t i = 0; i < count; ++i) aged.push_back(pool.idle[i].connection);
    pool.idle.erase(pool.idle.begin(), pool.idle.begin() + static_cast<ptrdiff_t>(count));
    pool.open -= count;
}

void CloseReaders(const std::vector<Connection*>& readers) {
    for (Connection* reader : readers) {
        reader->Close();
        delete reader;
    }
}

// Gives a reader's place in the pool back after it was closed or could not be opened.
void ForgetReader(Connection* reader) {
    ReaderPool& pool = Readers();
    if (reader != nullptr) {
        reader->Close();
        delete reader;
    }
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        --pool.open;
    }
    pool.returned.notify_one();
}

// A reader connection open on the current device's database, or null with the error.
Connection* TakeReader(DWORD& error) {
    ReaderPool& pool = Readers();
    Connection* reader = nullptr;
    std::vector<Connection*> aged;
    {
        std::unique_lock<std::mutex> guard(pool.lock);
        TakeAgedReaders(pool, aged);
        ++pool.waiting;
        pool.returned.wait(guard, [&] { return !pool.idle.empty() || pool.open < kMaxReaders; });
        --pool.waiting;
        if (!pool.idle.empty()) {
            reader = pool.idle.back().connection;
            pool.idle.pop_back();
        } else {
            ++pool.open;
        }
    }
    CloseReaders(aged);
    if (reader == nullptr) reader = new (std::nothrow) Connection;
    if (reader == nullptr) {
        ForgetReader(nullptr);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    error = reader->Ensure(true);
    if (error != 0) {
        // The file or its tables may not be made yet: the writer makes them, then try again.
        {
            std::lock_guard<std::mutex> guard(Conn().mutex);
            error = Conn().Ensure(false);
        }
        if (error == 0) error = reader->Ensure(true);
    }
    if (error == 0) return reader;
    ForgetReader(reader);
    return nullptr;
}

void GiveBackReader(Connection* reader) {
    ReaderPool& pool = Readers();
    std::vector<Connection*> aged;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.idle.push_back({reader, std::chrono::steady_clock::now()});
        // Only when no one waits: a waiting reader would otherwise open one again at once.
        if (pool.waiting == 0) TakeAgedReaders(pool, aged);
    }
    pool.returned.notify_one();
    CloseReaders(aged);
}

std::string Text(std::u16string_view s) {
    return WideToUtf8(s);
}
std::string Folded(std::u16string_view s) {
    return WideToUtf8(FoldCase(s));
}

std::u16string ColumnText(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    int bytes = sqlite3_column_bytes(s, column);
    if (text == nullptr) return {};
    return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(text), bytes));
}

void ReadValueRow(sqlite3_stmt* s, bool withData, ValueRow& row) {
    row.name = ColumnText(s, 0);
    row.type = static_cast<DWORD>(sqlite3_column_int64(s, 1));
    if (withData) {
        const BYTE* data = static_cast<const BYTE*>(sqlite3_column_blob(s, 2));
        row.size = static_cast<DWORD>(sqlite3_column_bytes(s, 2));
        row.data.assign(data, data == nullptr ? data : data + row.size);
    } else {
        row.size = static_cast<DWORD>(sqlite3_column_int64(s, 2));
        row.data.clear();
    }
}

}  // namespace

// A cached statement in use: bound here, reset when it goes out of scope.
class Transaction::Stmt {
public:
    explicit Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt() {
        if (s_ != nullptr) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Int(int index, int64_t value) {
        if (s_ != nullptr) sqlite3_bind_int64(s_, index, value);
        return *this;
    }
    Stmt& Str(int index, const std::string& value) {
        if (s_ != nullptr)
            sqlite3_bind_text(s_, index, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Blob(int index, const BYTE* data, DWORD size) {
        // A null pointer would bind SQL NULL; an empty value is a zero-length blob.
        if (s_ != nullptr) {
            if (size == 0)
                sqlite3_bind_zeroblob(s_, index, 0);
            else
                sqlite3_bind_blob(s_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
        }
        return *this;
    }
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_;
};

Transaction::Transaction(bool write) : write_(write) {
    if (!write) {
        stamp_ = BeginCachedRead();
        if (stamp_.usable) generation_ = GenerationOf(stamp_.root, stamp_.device, stamp_.inode);
        return;
    }
    lock_ = std::unique_lock<std::mutex>(Conn().mutex);
    conn_ = &Conn();
    failed_ = conn_->Ensure(false);
    if (failed_ != 0) return;
    Stmt begin(Prepare("BEGIN IMMEDIATE"));
    if (!Run(begin)) return;
    open_ = true;
}

bool Transaction::Open() {
    if (open_) return true;
    if (write_ || failed_ != 0) return false;
    if (conn_ == nullptr) {
        conn_ = TakeReader(failed_);
        if (conn_ == nullptr) return false;
    }
    // The writer connection records the database for the readers that come after.
    if (stamp_.unrecorded) {
        std::lock_guard<std::mutex> guard(Conn().mutex);
        if (Conn().Ensure(false) == 0)
            NoteDatabase(Conn().root, Conn().fileDevice, Conn().fileInode);
        stamp_.unrecorded = false;
    }
    // A database other than the one the cache was asked about: nothing more from the cache.
    if (generation_ != conn_->generation) {
        stamp_.usable = false;
        generation_ = conn_->generation;
    }
    Stmt begin(Prepare("BEGIN"));
    if (!Run(begin)) return false;
    open_ = true;
    return true;
}

void Transaction::Changing() {
    if (!write_ || failed_ != 0 || change_.Active()) return;
    if (!change_.Begin(conn_->root)) failed_ = ERROR_CANTWRITE;
}

Transaction::~Transaction() {
    if (open_) sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    change_.End();
    if (!write_ && conn_ != nullptr) GiveBackReader(conn_);
}

uint64_t Transaction::Generation() {
    if (write_) return conn_ != nullptr ? conn_->generation : 0;
    if (generation_ == 0) Open();
    return generation_;
}

DWORD Transaction::Commit() {
    if (!open_) return failed_;
    if (failed_ == 0) {
        Stmt commit(Prepare("COMMIT"));
        if (Run(commit)) open_ = false;
    }
    if (open_) {
        sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        open_ = false;
    }
    change_.End();
    return failed_;
}

sqlite3_stmt* Transaction::Prepare(const char* sql) {
    if (failed_ != 0) return nullptr;
    Connection& c = *conn_;
    auto it = c.statements.find(sql);
    if (it != c.statements.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        Fail(rc);
        return nullptr;
    }
    c.statements.emplace(sql, stmt);
    return stmt;
}

void Transaction::Fail(int code) {
    if (failed_ != 0) return;
    int primary = code & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        failed_ = ERROR_BADDB;
    else
        failed_ = write_ ? ERROR_CANTWRITE : ERROR_CANTREAD;
}

bool Transaction::Step(Stmt& stmt) {
    if (stmt.get() == nullptr) return false;
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(rc);
    return false;
}

bool Transaction::Run(Stmt& stmt) {
    if (stmt.get() == nullptr) return false;
    while (Step(stmt)) {
    }
    return failed_ == 0;
}

bool Transaction::KeyExists(int64_t id) {
    bool exists = false;
    if (!write_ && CachedKeyExists(stamp_, id, exists)) return exists;
    if (!write_ && !Open()) return false;
    Stmt s(Prepare("SELECT 1 FROM keys WHERE id = ?1"));
    s.Int(1, id);
    exists = Step(s);
    if (!write_ && failed_ == 0) RememberKeyExists(stamp_, id, exists);
    return exists;
}

int64_t Transaction::FindChild(int64_t parent, std::u16string_view name) {
    std::string folded = Folded(name);
    int64_t id = 0;
    if (!write_ && CachedChild(stamp_, parent, folded, id)) return id;
    if (!write_ && !Open()) return 0;
    Stmt s(Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2"));
    s.Int(1, parent).Str(2, folded);
    id = Step(s) ? sqlite3_column_int64(s.get(), 0) : 0;
    if (!write_ && failed_ == 0) RememberChild(stamp_, parent, folded, id);
    return id;
}

int64_t Transaction::CreateChild(int64_t parent, std::u16string_view name, uint64_t now) {
    Changing();
    Stmt s(Prepare("INSERT INTO keys(parent, name, folded, written) VALUES(?1, ?2, ?3, ?4)"));
    s.Int(1, parent).Str(2, Text(name)).Str(3, Folded(name)).Int(4, static_cast<int64_t>(now));
    if (!Run(s)) return 0;
    return sqlite3_last_insert_rowid(conn_->db);
}

void Transaction::DeleteTree(int64_t id) {
    Changing();
    // The values and descriptors of the keys below, then the keys.
    for (const char* sql : {"WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                            "  SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                            "DELETE FROM vals WHERE key IN tree",
                            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                            "  SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                            "DELETE FROM keysec WHERE key IN tree",
                            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                            "  SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                            "DELETE FROM keys WHERE id IN tree"}) {
        Stmt s(Prepare(sql));
        s.Int(1, id);
        if (!Run(s)) return;
    }
}

void Transaction::Touch(int64_t id, uint64_t now) {
    Changing();
    Stmt s(Prepare("UPDATE keys SET written = ?2 WHERE id = ?1"));
    s.Int(1, id).Int(2, static_cast<int64_t>(now));
    Run(s);
}

bool Transaction::FindValue(int64_t key, std::u16string_view name, bool withData, ValueRow& row) {
    std::string folded = Folded(name);
    bool found = false;
    if (!write_ && CachedValue(stamp_, key, folded, withData, found, row)) return found;
    if (!write_ && !Open()) return false;
    Stmt s(Prepare(withData ? "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2"
                            : "SELECT name, type, length(data) FROM vals "
                              "WHERE key = ?1 AND folded = ?2"));
    s.Int(1, key).Str(2, folded);
    found = Step(s);
    if (found) ReadValueRow(s.get(), withData, row);
    if (!write_ && failed_ == 0) RememberValue(stamp_, key, folded, withData, found, row);
    return found;
}

void Transaction::SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data,
                           DWORD size) {
    Changing();
    // An existing value keeps its row (and so its place in the enumeration) and its spelling.
    Stmt s(Prepare(
        "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"));
    s.Int(1, key).Str(2, Text(name)).Str(3, Folded(name)).Int(4, type).Blob(5, data, size);
    Run(s);
}

bool Transaction::DeleteValue(int64_t key, std::u16string_view name) {
    Changing();
    Stmt s(Prepare("DELETE FROM vals WHERE key = ?1 AND folded = ?2"));
    s.Int(1, key).Str(2, Folded(name));
    return Run(s) && sqlite3_changes(conn_->db) > 0;
}

void Transaction::SetSecurity(int64_t key, const std::vector<BYTE>& descriptor) {
    Changing();
    Stmt s(Prepare("INSERT OR REPLACE INTO keysec(key, descriptor) VALUES(?1, ?2)"));
    s.Int(1, key).Blob(2, descriptor.data(), static_cast<DWORD>(descriptor.size()));
    Run(s);
}

bool Transaction::FindSecurity(int64_t key, std::vector<BYTE>& descriptor) {
    if (!write_ && !Open()) return false;
    Stmt s(Prepare("SELECT descriptor FROM keysec WHERE key = ?1"));
    s.Int(1, key);
    if (!Step(s)) return false;
    auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(s.get(), 0));
    descriptor.assign(bytes, bytes + sqlite3_column_bytes(s.get(), 0));
    return true;
}

bool Transaction::EnumKey(int64_t parent, DWORD index, std::u16string& name, uint64_t& written) {
    if (!write_ && !Open()) return false;
    Stmt s(
        Prepare("SELECT name, written FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2"));
    s.Int(1, parent).Int(2, index);
    if (!Step(s)) return false;
    name = ColumnText(s.get(), 0);
    written = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 1));
    return true;
}

bool Transaction::EnumValue(int64_t key, DWORD index, bool withData, ValueRow& row) {
    if (!write_ && !Open()) return false;
    Stmt s(Prepare(withData ? "SELECT name, type, data FROM vals WHERE key = ?1 "
                              "ORDER BY rowid LIMIT 1 OFFSET ?2"
                            : "SELECT name, type, length(data) FROM vals WHERE key = ?1 "
                              "ORDER BY rowid LIMIT 1 OFFSET ?2"));
    s.Int(1, key).Int(2, index);
    if (!Step(s)) return false;
    ReadValueRow(s.get(), withData, row);
    return true;
}

KeyInfo Transaction::Info(int64_t key) {
    KeyInfo info;
    if (!write_ && !Open()) return info;
    {
        Stmt s(Prepare("SELECT name FROM keys WHERE parent = ?1"));
        s.Int(1, key);
        while (Step(s)) {
            ++info.subKeys;
            DWORD length = static_cast<DWORD>(ColumnText(s.get(), 0).size());
            if (length > info.maxSubKeyName) info.maxSubKeyName = length;
        }
    }
    {
        Stmt s(Prepare("SELECT name, length(data) FROM vals WHERE key = ?1"));
        s.Int(1, key);
        while (Step(s)) {
            ++info.values;
            DWORD length = static_cast<DWORD>(ColumnText(s.get(), 0).size());
            DWORD size = static_cast<DWORD>(sqlite3_column_int64(s.get(), 1));
            if (length > info.maxValueName) info.maxValueName = length;
            if (size > info.maxValueData) info.maxValueData = size;
        }
    }
    Stmt s(Prepare("SELECT written FROM keys WHERE id = ?1"));
    s.Int(1, key);
    if (Step(s)) info.written = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 0));
    return info;
}

uint64_t FileTimeNow() {
    // FILETIME counts 100 ns intervals from 1601-01-01; the Unix epoch is this many later.
    constexpr uint64_t kUnixEpoch = 116444736000000000ull;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpoch +
           static_cast<uint64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

}  // namespace host::registry
