// The SQLite back end of the history's store: one file, written in
// transactions that take its write lock at their start (BEGIN IMMEDIATE),
// so that writers at once wait for each other, up to a busy timeout,
// rather than fail halfway.
#include <filesystem>
#include <memory>
#include <system_error>

#include <sqlite3.h>

#include "profile/history/sql_connection.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// How long a writer waits for another's transaction to end.
constexpr int BUSY_TIMEOUT_MS = 60000;

// Owns the handle `db_` from the constructor to the destructor, hence neither copied nor moved. It
// is opened without SQLite's own mutex, so two threads must not use one connection at the same
// time.
class SqliteConnection final : public SqlConnection {
 public:
  SqliteConnection(const std::string& path, bool create) {
    if (!create && !std::filesystem::exists(path)) {
      throw StoreError("there is no store " + quendrix::quoted(path) + " (history add makes it)");
    }
    if (create) {
      // A bare file name has an empty parent path and needs no folder. A folder that exists
      // already is no error to create_directories.
      const std::filesystem::path folder = std::filesystem::path(path).parent_path();
      std::error_code error;
      if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
      }
      if (error) {
        throw StoreError("cannot make the folder of the store " + quendrix::quoted(path) + ": " +
                         error.message());
      }
    }
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int status = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (status != SQLITE_OK) {
      // SQLite can hand back a handle even when opening fails, and the handle owns its message, so
      // the text is copied before the close. Without a handle the message comes from the status
      // alone.
      const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(status);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError("cannot open the store " + quendrix::quoted(path) + ": " + message);
    }
    sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(db_, 1);
    path_ = path;
    // A file that is no SQLite database is found at its first read.
    execute("PRAGMA foreign_keys = ON");
  }

  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  SqliteConnection(SqliteConnection&&) = delete;
  SqliteConnection& operator=(SqliteConnection&&) = delete;
  ~SqliteConnection() override { sqlite3_close(db_); }

  [[nodiscard]] SqlDialect dialect() const noexcept override { return SqlDialect::sqlite; }

  std::vector<SqlRow> query(std::string_view sql, std::span<const SqlValue> parameters) override {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
      fail();
    }
    // Finalizes the statement on each way out, the exceptions of `fail` included. `fail` has
    // copied the error's text by then.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalize(statement, sqlite3_finalize);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      // SQLite counts parameters from 1, so `parameters[0]` goes to place 1.
      const int place = static_cast<int>(i) + 1;
      const SqlValue& value = parameters[i];
      int status = SQLITE_OK;
      if (const auto* number = std::get_if<std::int64_t>(&value)) {
        status = sqlite3_bind_int64(statement, place, *number);
      } else if (const auto* real = std::get_if<double>(&value)) {
        status = sqlite3_bind_double(statement, place, *real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on the
        // lifetime of the caller's string.
        status = sqlite3_bind_text(statement, place, text->data(), static_cast<int>(text->size()),
                                   SQLITE_TRANSIENT);
      } else {
        status = sqlite3_bind_null(statement, place);
      }
      if (status != SQLITE_OK) {
        fail();
      }
    }
    std::vector<SqlRow> rows;
    // Each step gives one row until SQLITE_DONE; a statement without rows is done at its first
    // step. A busy store that outlasts the timeout ends in `fail` like other errors.
    for (;;) {
      const int status = sqlite3_step(statement);
      if (status == SQLITE_DONE) {
        break;
      }
      if (status != SQLITE_ROW) {
        fail();
      }
      const int columns = sqlite3_column_count(statement);
      SqlRow row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int column = 0; column < columns; ++column) {
        // The type is that of the value in this row, not the one its column declares, so one
        // column may give different alternatives of SqlValue from row to row.
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_INTEGER:
            row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
            break;
          case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(statement, column));
            break;
          case SQLITE_NULL:
            row.emplace_back(std::monostate{});
            break;
          default: {
            // A text's bytes, as a blob's: SQLite hands them over untyped.
            const void* bytes = sqlite3_column_blob(statement, column);
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            // SQLite returns a null pointer for a blob of no bytes, which becomes an empty string
            // here and stays distinct from NULL.
            row.emplace_back(bytes != nullptr ? std::string(static_cast<const char*>(bytes), size)
                                              : std::string());
          }
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void begin_writing() override { execute("BEGIN IMMEDIATE"); }
  void begin_reading() override { execute("BEGIN"); }
  void commit() override { execute("COMMIT"); }
  void rollback() noexcept override {
    // Autocommit is off only inside a transaction. SQLite ends one by itself after some errors,
    // and then there is nothing left to roll back. An error of the ROLLBACK itself is dropped, as
    // this method must not throw.
    if (sqlite3_get_autocommit(db_) == 0) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }

 private:
  void execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail();
    }
  }

  // Reads the last error of the connection, so it has to be called right after the call that
  // failed, before another one replaces the code and the message.
  [[noreturn]] void fail() {
    const int code = sqlite3_extended_errcode(db_);
    std::string message = sqlite3_errmsg(db_);
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, is 2 x
    // 256 + 5, and 5 is SQLITE_BUSY. The mask thus finds SQLITE_NOTADB whatever its extension.
    if ((code & 0xFF) == SQLITE_NOTADB) {
      throw StoreError(quendrix::quoted(path_) + " is not a history store: " + message);
    }
    throw StoreError("the store " + quendrix::quoted(path_) + ": " + message);
  }

  sqlite3* db_ = nullptr;
  std::string path_;
};

}  // namespace

std::string_view sqlite_missing() noexcept { return {}; }

std::unique_ptr<SqlConnection> connect_sqlite(const std::string& path, bool create) {
  return std::make_unique<SqliteConnection>(path, create);
}

}  // namespace quendrix
