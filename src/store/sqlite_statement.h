// One use of a prepared SQLite statement, and the result codes that mean a damaged file.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace sqlite_statement {

// True for the codes SQLite gives when a page it read is not what it wrote.
inline bool MeansDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A statement the store keeps prepared: reset and unbound afterwards whatever happens (a
// SELECT left unreset would hold a read transaction open); a one-off statement (owned)
// is finalized instead.
class Statement {
  public:
    Statement(sqlite3_stmt* statement, bool owned = false) : statement_(statement), owned_(owned) {}
    ~Statement() {
        if (owned_) {
            sqlite3_finalize(statement_);
        } else if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
    void Bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    // Text that stays where it is until the statement is reset (a change waiting in the
    // store's queue while its commit runs): bound without a copy.
    void BindKept(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    }
    // NULL when there is none.
    void Bind(int index, const std::optional<std::int64_t>& value) {
        if (value)
            Bind(index, *value);
        else
            sqlite3_bind_null(statement_, index);
    }
    int Step() { return sqlite3_step(statement_); }
    // Ready for another row of bindings within the same use.
    void Reset() { sqlite3_reset(statement_); }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(
                                              sqlite3_column_bytes(statement_, column)))
                     : std::string();
    }
    std::optional<std::int64_t> OptionalInt(int column) const {
        if (IsNull(column)) return std::nullopt;
        return Int(column);
    }

  private:
    sqlite3_stmt* statement_;
    bool owned_;
};

}  // namespace sqlite_statement
