// The one interface behind which each back end of the history's store
// lives, a file each (sql_connection_sqlite.cpp, sql_connection_postgresql.cpp):
// statements whose values are always bound as parameters, never written
// into the SQL, and the transactions around them. The store's own logic
// (store.cpp) is written once over it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quendrix {

// What went wrong with the store: one line that names no password.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value bound to a parameter or read from a column: NULL, an integer, a
// double or text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

enum class SqlDialect { sqlite, postgresql };

class SqlConnection {
 public:
  SqlConnection() = default;
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;
  SqlConnection(SqlConnection&&) = delete;
  SqlConnection& operator=(SqlConnection&&) = delete;
  virtual ~SqlConnection() = default;

  [[nodiscard]] virtual SqlDialect dialect() const noexcept = 0;
  // Runs `sql`, one statement whose parameters are written '?', with
  // `parameters` bound to them in order; returns its rows. Raises
  // StoreError.
  virtual std::vector<SqlRow> query(std::string_view sql, std::span<const SqlValue> parameters) = 0;
  // A transaction that writes: it holds the store's write lock from its
  // start, so that two writers at once wait for each other rather than fail
  // halfway. `commit` ends it; a transaction not committed is rolled back.
  virtual void begin_writing() = 0;
  virtual void begin_reading() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
};

// What this build lacks to keep a store in an SQLite file, as a message;
// empty when it has SQLite.
std::string_view sqlite_missing() noexcept;

// The SQLite file `path`; `create`: made when it does not exist, with its
// folder. Raises StoreError (in a build without SQLite, always).
std::unique_ptr<SqlConnection> connect_sqlite(const std::string& path, bool create);

// The PostgreSQL server of the address `address` (postgresql://...), whose
// password no message repeats. Raises StoreError (in a build without
// libpq, always).
std::unique_ptr<SqlConnection> connect_postgresql(const std::string& address);

}  // namespace quendrix
