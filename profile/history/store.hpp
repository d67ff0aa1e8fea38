// The store of results over time: one interface (HistoryStore) over either
// back end, chosen by the store's address, a PostgreSQL URI
// (postgresql://user@host/db) or else an SQLite file. Its schema is
// versioned: opening a store of an older version migrates it, in one
// transaction; a store newer than this program is refused. Every add is one
// transaction, so an interrupted add adds everything or nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/history/entry.hpp"
#include "profile/history/sql_connection.hpp"

namespace quendrix {

// The version of the schema this program writes, and each step to it.
inline constexpr int STORE_SCHEMA_VERSION = 2;

// Which stored results a command takes: each given filter must match
// (exactly; a commit by its start). All values are bound as parameters.
struct HistoryFilter {
  std::optional<std::string> host;
  std::optional<std::string> build;                           // HistoryEntry::build()
  std::optional<std::string> kind;                            // PROFILE_KIND or AB_KIND
  std::vector<std::pair<std::string, std::string>> settings;  // KEY=VALUE each
};

class HistoryStore {
 public:
  // Opens the store at `address`, migrated to STORE_SCHEMA_VERSION.
  // `create`: an SQLite file that does not exist is made (for add); else it
  // is an error. Raises StoreError.
  HistoryStore(const std::string& address, bool create);

  // The store's address as messages show it: a PostgreSQL password masked.
  [[nodiscard]] const std::string& address() const noexcept { return shown_; }
  [[nodiscard]] int version() const noexcept { return version_; }
  [[nodiscard]] int migrated_from() const noexcept { return migrated_from_; }

  // Adds `entries` in one transaction: for each, whether it was added
  // (false: a result of the same identity was stored already). Raises
  // StoreError, and then adds none.
  std::vector<bool> add(const std::vector<HistoryEntry>& entries);

  // The stored results that `filter` takes, by their start time.
  std::vector<HistoryEntry> select(const HistoryFilter& filter);

 private:
  std::unique_ptr<SqlConnection> connection_;
  std::string shown_;
  int version_ = 0;
  int migrated_from_ = 0;
};

// Whether `address` names a PostgreSQL server.
bool is_postgresql_address(std::string_view address) noexcept;

// `address` with the password of a PostgreSQL URI replaced by "***".
std::string masked_address(std::string_view address);

// `text` with every occurrence of the password of `address` replaced by
// "***", for a back end's message that might repeat it.
std::string without_password(std::string text, std::string_view address);

// Migrates the store of `connection` from its version to `target` (for
// tests: a store of an older version is made by migrating only to it).
// Returns the version it had.
int migrate_store(SqlConnection& connection, int target);

}  // namespace quendrix
