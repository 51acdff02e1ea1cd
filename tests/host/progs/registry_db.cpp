// Opens the device's registry database directly, as any other program's connection would.
//   registry_db reopen FILE COUNT   opens FILE, reads it and closes it, COUNT times; the close
//                                   of a connection that finds itself the last one of all
//                                   processes folds the write-ahead log into the database and
//                                   removes it
//   registry_db check FILE          prints what PRAGMA integrity_check says
// Exits 0 when every step succeeded, else prints SQLite's message and exits 1.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Says what failed and closes the connection; the exit status of a failure.
int Fail(sqlite3* db, const char* what) {
    std::fprintf(stderr, "registry_db: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return 1;
}

// Runs one statement and appends its rows' first columns to out, one line each.
bool Query(sqlite3* db, const char* sql, std::string* out) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        if (out != nullptr && text != nullptr)
            *out += std::string(reinterpret_cast<const char*>(text)) + "\n";
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool Open(const char* file, sqlite3*& db) {
    db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        Fail(db, "open");
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "reopen" && argc == 4) {
        for (int i = 0, count = std::atoi(argv[3]); i < count; ++i) {
            sqlite3* db = nullptr;
            if (!Open(argv[2], db)) return 1;
            if (!Query(db, "SELECT count(*) FROM sqlite_master", nullptr)) return Fail(db, "read");
            if (sqlite3_close(db) != SQLITE_OK) return Fail(db, "close");
        }
        return 0;
    }
    if (mode == "check" && argc == 3) {
        sqlite3* db = nullptr;
        if (!Open(argv[2], db)) return 1;
        std::string said;
        if (!Query(db, "PRAGMA integrity_check", &said)) return Fail(db, "check");
        std::fputs(said.c_str(), stdout);
        sqlite3_close(db);
        return 0;
    }
    std::fprintf(stderr, "usage: registry_db reopen FILE COUNT | check FILE\n");
    return 2;
}
