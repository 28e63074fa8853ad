// Builds a chip database for the code generator from SQL texts, run in order
// (the tables, then the chip's rows):
//   make_chip_db <text.sql>... <output.db>
// The database is made beside the output under a temporary name and renamed
// over it only when every statement ran, so a failed run leaves no half file.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/file_io.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_chip_db <text.sql>... <output.db>\n");
        return 2;
    }
    const std::string output = argv[argc - 1];
    const std::string temporary = output + ".part";
    ::unlink(temporary.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "make_chip_db: %s: %s\n", temporary.c_str(), db ? sqlite3_errmsg(db) : "cannot be made");
    for (int i = 1; i < argc - 1 && rc == SQLITE_OK; ++i) {
        std::string error;
        const auto sql = quenlor::readFile(argv[i], &error);
        char* message = nullptr;
        if (!sql) {
            std::fprintf(stderr, "make_chip_db: %s: %s\n", argv[i], error.c_str());
            rc = SQLITE_ERROR;
        } else if ((rc = sqlite3_exec(db, sql->c_str(), nullptr, nullptr, &message)) != SQLITE_OK) {
            std::fprintf(stderr, "make_chip_db: %s: %s\n", argv[i], message ? message : sqlite3_errmsg(db));
        }
        sqlite3_free(message);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        ::unlink(temporary.c_str());
        return 1;
    }
    sqlite3_close(db);
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        ::unlink(temporary.c_str());
        return 1;
    }
    return 0;
}
