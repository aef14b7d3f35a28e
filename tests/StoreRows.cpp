// store-rows DATABASE SQLFILE: runs the statements of SQLFILE on the database,
// in one transaction. The host scripts' runner uses it between a script's two
// runs, to store rows no script can make (a BitTorrent task needs a parsed
// torrent). Exits 0, or 1 with SQLite's message.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store-rows DATABASE SQLFILE\n");
        return 1;
    }
    std::ifstream file(argv[2]);
    std::stringstream sql;
    sql << "BEGIN;" << file.rdbuf() << "COMMIT;";
    sqlite3* db = nullptr;
    char* message = nullptr;
    const bool ok = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "store-rows: %s\n", message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    return ok ? 0 : 1;
}
