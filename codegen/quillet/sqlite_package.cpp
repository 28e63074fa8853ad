#include "codegen/quillet/sqlite_package.h"

#include <sqlite3.h>

#include "platform/file_io.h"

namespace quenlor::quillet {

CsqlitePackage::CsqlitePackage(MessageSink showMessage) : showMessage_(std::move(showMessage)) {}

CsqlitePackage::~CsqlitePackage() { Close(); }

void CsqlitePackage::show(std::string text) {
    m_message = std::move(text);
    if (showMessage_) showMessage_(m_message);
}

bool CsqlitePackage::Open(const std::string& path) {
    Close();
    // Read-only and no URI names: the path is only ever a file to read.
    if (fileExists(path) && sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        return true;
    Close();
    show("Open " + path + " Fail");
    return false;
}

bool CsqlitePackage::Prepare(const std::string& text, sqlite3_stmt** slot) {
    if (*slot) {
        Finalize(*slot);
        *slot = nullptr;
    }
    if (m_db && sqlite3_prepare_v2(m_db, text.c_str(), static_cast<int>(text.size()) + 1, slot, nullptr) == SQLITE_OK &&
        *slot)
        return true;
    if (*slot) {
        Finalize(*slot);
        *slot = nullptr;
    }
    Close();
    show("Read SQL Fail");
    return false;
}

bool CsqlitePackage::Step(sqlite3_stmt* statement) { return statement && sqlite3_step(statement) == SQLITE_ROW; }

std::string CsqlitePackage::ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    const auto size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
    return std::string(reinterpret_cast<const char*>(text), size);
}

int32_t CsqlitePackage::ColumnInt(sqlite3_stmt* statement, int column) { return sqlite3_column_int(statement, column); }

void CsqlitePackage::Finalize(sqlite3_stmt* statement) { sqlite3_finalize(statement); }

void CsqlitePackage::Close() {
    // close_v2: a statement still held by a caller keeps the connection until
    // it is finalized, and the handle is never closed twice.
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

}  // namespace quenlor::quillet
