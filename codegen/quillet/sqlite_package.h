#pragma once
// Thin reader of a chip database over the SQLite C API. The database is
// opened read-only: a missing or unopenable file never creates one.
#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace quenlor::quillet {

class CsqlitePackage {
public:
    // Shows one message with an OK button; none set: messages are only kept.
    using MessageSink = std::function<void(const std::string& text)>;
    explicit CsqlitePackage(MessageSink showMessage = {});
    ~CsqlitePackage();
    CsqlitePackage(const CsqlitePackage&) = delete;
    CsqlitePackage& operator=(const CsqlitePackage&) = delete;

    // "Open %s Fail" when the file is not there or SQLite cannot open it.
    virtual bool Open(const std::string& path);
    // Finalizes what the slot holds, then prepares `text` into it. On failure
    // the database is closed and "Read SQL Fail" shown.
    virtual bool Prepare(const std::string& text, sqlite3_stmt** slot);
    // True exactly when a row came; done, busy and errors read as false.
    virtual bool Step(sqlite3_stmt* statement);
    // NULL or a missing column reads as "" or 0.
    virtual std::string ColumnText(sqlite3_stmt* statement, int column);
    virtual int32_t ColumnInt(sqlite3_stmt* statement, int column);
    virtual void Finalize(sqlite3_stmt* statement);
    virtual void Close();

    bool isOpen() const { return m_db != nullptr; }
    const std::string& lastMessage() const { return m_message; }

private:
    void show(std::string text);

    sqlite3* m_db = nullptr;
    std::string m_message;
    MessageSink showMessage_;
};

}  // namespace quenlor::quillet
