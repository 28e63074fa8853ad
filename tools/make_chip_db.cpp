// Builds a chip database for the code generator from its SQL text:
//   make_chip_db <text.sql> <output.db>
// The database is made beside the output under a temporary name and renamed
// over it only when every statement ran, so a failed run leaves no half file.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/file_io.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_chip_db <text.sql> <output.db>\n");
        return 2;
    }
    std::string error;
    const auto sql = quenlor::readFile(argv[1], &error);
    if (!sql) {
        std::fprintf(stderr, "make_chip_db: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string output = argv[2];
    const std::string temporary = output + ".part";
    ::unlink(temporary.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql->c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "make_chip_db: %s: %s\n", argv[1], message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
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
