// The store's logic, written once over either back end (store.hpp).
#include "profile/history/store.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>

#include "profile/text/number_text.hpp"
#include "profile/text/terminal_text.hpp"

namespace quendrix {
namespace {

// The steps of the schema, oldest first: step i takes a store of version i
// to version i + 1. Each statement is the same on both back ends but for
// the key of a result, which is a rowid in SQLite.
struct MigrationStep {
  // Run in this order, so a table comes before those that refer to it.
  std::vector<std::string_view> statements;
};

constexpr std::string_view ID_COLUMN = "{id}";

// A store that has passed a step never runs it again, so a change of the schema belongs in a new
// step at the end, along with a higher STORE_SCHEMA_VERSION; an edit of an old step would reach
// new stores only. A NOT NULL column added to a table with rows needs a default, as `base_commit`
// has.
const std::array<MigrationStep, STORE_SCHEMA_VERSION>& migration_steps() {
  static const std::array<MigrationStep, STORE_SCHEMA_VERSION> steps = {{
      // Version 1: results, their settings and their figures.
      {{"CREATE TABLE results ("
        "id {id}, identity TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, schema_name TEXT NOT NULL, "
        "host TEXT NOT NULL, cpu_model TEXT NOT NULL, compiler TEXT NOT NULL, build_type TEXT NOT NULL, "
        "flags TEXT NOT NULL, commit_id TEXT NOT NULL, version TEXT NOT NULL, start_time TEXT NOT NULL, "
        "source TEXT NOT NULL, added_time TEXT NOT NULL)",
        "CREATE TABLE settings (result_id BIGINT NOT NULL REFERENCES results (id), key TEXT NOT NULL, "
        "value TEXT NOT NULL, PRIMARY KEY (result_id, key))",
        "CREATE TABLE figures (result_id BIGINT NOT NULL REFERENCES results (id), name TEXT NOT NULL, "
        "value DOUBLE PRECISION NOT NULL, PRIMARY KEY (result_id, name))"}},
      // Version 2: the interval of a figure (ab's ratio), the base's commit
      // of ab's rounds, and an index for the series' queries.
      {{"ALTER TABLE figures ADD COLUMN low DOUBLE PRECISION",
        "ALTER TABLE figures ADD COLUMN high DOUBLE PRECISION",
        "ALTER TABLE results ADD COLUMN base_commit TEXT NOT NULL DEFAULT ''",
        "CREATE INDEX results_by_start ON results (host, kind, start_time)"}},
  }};
  return steps;
}

// Replaces the first {id} of a statement, and leaves a statement without one as it is. Both forms
// let the database number the rows itself, which `add` relies on: it gives no id and reads it
// back.
std::string with_dialect(std::string_view statement, SqlDialect dialect) {
  std::string text(statement);
  if (const std::size_t at = text.find(ID_COLUMN); at != std::string::npos) {
    text.replace(at, ID_COLUMN.size(),
                 dialect == SqlDialect::sqlite ? "INTEGER PRIMARY KEY"
                                               : "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
  }
  return text;
}

// A double loses its fraction, so 2.0 gives 2; NULL and text raise StoreError.
std::int64_t integer_of(const SqlValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    return *number;
  }
  if (const auto* real = std::get_if<double>(&value)) {
    return static_cast<std::int64_t>(*real);
  }
  throw StoreError("the store holds a value of the wrong kind where a number belongs");
}

// NULL becomes nothing, the reverse of `optional_value`; an integer is widened to a double, and
// text raises StoreError.
std::optional<double> real_of(const SqlValue& value) {
  if (const auto* real = std::get_if<double>(&value)) {
    return *real;
  }
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    return static_cast<double>(*number);
  }
  if (std::holds_alternative<std::monostate>(value)) {
    return std::nullopt;
  }
  throw StoreError("the store holds a value of the wrong kind where a figure belongs");
}

// NULL raises too, so the columns read through this must be NOT NULL; an absent text is stored as
// an empty one.
std::string text_of(const SqlValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return *text;
  }
  throw StoreError("the store holds a value of the wrong kind where text belongs");
}

// The version of the store, 0 for one without the table of versions.
int stored_version(SqlConnection& connection) {
  // The catalogue is asked first because selecting from a missing table is an error, and in
  // PostgreSQL an error would spoil the transaction in which `migrate_store` calls this.
  const std::vector<SqlRow> tables =
      connection.dialect() == SqlDialect::sqlite
          ? connection.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                             std::vector<SqlValue>{std::string("store_version")})
          : connection.query(
                "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                "current_schema() AND table_name = ?",
                std::vector<SqlValue>{std::string("store_version")});
  if (tables.empty()) {
    return 0;
  }
  const std::vector<SqlRow> rows = connection.query("SELECT version FROM store_version", {});
  // With no row or several, there is no telling which steps have run, so the store is refused
  // rather than migrated.
  if (rows.size() != 1 || rows[0].size() != 1) {
    throw StoreError("its table of versions does not hold one version");
  }
  return static_cast<int>(integer_of(rows[0][0]));
}

// Whether a store without a version already has tables that could clash
// with the history's: an SQLite file of another program, or a PostgreSQL
// schema with a table of results.
bool holds_other_tables(SqlConnection& connection) {
  // A new SQLite file has no tables and passes. In PostgreSQL the three names are those that the
  // first step would create.
  const std::vector<SqlRow> rows =
      connection.dialect() == SqlDialect::sqlite
          ? connection.query("SELECT name FROM sqlite_master WHERE type = 'table'", {})
          : connection.query(
                "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                "current_schema() AND table_name IN (?, ?, ?)",
                std::vector<SqlValue>{std::string("results"), std::string("settings"),
                                      std::string("figures")});
  return !rows.empty();
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#if defined(_WIN32)
  // The two platforms take the arguments in opposite orders. Both fill the caller's `parts` rather
  // than a buffer shared by the whole process.
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  // The text takes 20 characters for a year of four digits; strftime returns 0 when its result
  // does not fit.
  std::array<char, 32> text{};
  const std::size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return {text.data(), size};
}

// An absent bound passes, and so does an entry without figures. A NaN must not reach the database:
// SQLite stores it as NULL, which for a bound would read back as no interval.
bool finite_figures(const HistoryEntry& entry) {
  return std::all_of(entry.figures.begin(), entry.figures.end(), [](const EntryFigure& figure) {
    return std::isfinite(figure.value) && (!figure.low || std::isfinite(*figure.low)) &&
           (!figure.high || std::isfinite(*figure.high));
  });
}

SqlValue optional_value(const std::optional<double>& value) {
  return value ? SqlValue(*value) : SqlValue(std::monostate{});
}

// The WHERE clause of `filter` over the results' table `r`, its values in
// `parameters`.
std::string where_clause(const HistoryFilter& filter, std::vector<SqlValue>& parameters) {
  // The condition that is always true lets each filter start with AND, and an empty filter selects
  // all results. Each '?' added to the clause needs its value appended at the same point, since
  // they are matched by order alone.
  std::string clause = " WHERE 1 = 1";
  if (filter.host) {
    clause += " AND r.host = ?";
    parameters.emplace_back(*filter.host);
  }
  if (filter.build) {
    // The filter's build is compared with the three columns joined by single spaces, such as "gcc
    // Release -O2". With empty flags the joined text ends in a space.
    clause += " AND r.compiler || ' ' || r.build_type || ' ' || r.flags = ?";
    parameters.emplace_back(*filter.build);
  }
  if (filter.kind) {
    clause += " AND r.kind = ?";
    parameters.emplace_back(*filter.kind);
  }
  for (const auto& [key, value] : filter.settings) {
    // Each setting gets an EXISTS of its own, so a result must have them all. One join could not
    // ask this, as a row of `settings` holds a single key. Two settings add four parameters.
    clause += " AND EXISTS (SELECT 1 FROM settings s WHERE s.result_id = r.id AND s.key = ? AND s.value = ?)";
    parameters.emplace_back(key);
    parameters.emplace_back(value);
  }
  return clause;
}

}  // namespace

// The prefixes are compared case by case; an address with neither is opened as the path of an
// SQLite file.
bool is_postgresql_address(std::string_view address) noexcept {
  return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

namespace {

// Where the password of a PostgreSQL URI lies: after the user's ':' and
// before the '@' of the authority; {npos, 0} for none.
std::pair<std::size_t, std::size_t> password_span(std::string_view address) {
  if (!is_postgresql_address(address)) {
    return {std::string_view::npos, 0};
  }
  const std::size_t start = address.find("//") + 2;
  // The authority ends at the first of these characters, or at the end of the address when there
  // is none.
  const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
  const std::string_view authority = address.substr(start, end - start);
  // The last '@' ends the password, so one that contains an '@' is covered whole. The ':' is then
  // searched before that '@' only, which keeps the one before a port out of it.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return {std::string_view::npos, 0};
  }
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) {
    return {std::string_view::npos, 0};
  }
  // The place is counted in the whole address. For the authority u:pw@h the '@' is at 4 and the
  // ':' at 1, so the password starts at `start` + 2 and has 4 - 1 - 1 = 2 characters. The size is
  // 0 when nothing stands between them.
  return {start + colon + 1, at - colon - 1};
}

}  // namespace

std::string masked_address(std::string_view address) {
  std::string shown(address);
  // A password given as a parameter (?password=...) is masked too.
  for (const std::string_view name : {"password=", "PASSWORD="}) {
    for (std::size_t at = shown.find(name); at != std::string::npos; at = shown.find(name, at + 1)) {
      const std::size_t value = at + name.size();
      // The value runs to the next '&' or to the end: password=abc&x=1 becomes password=***&x=1.
      const std::size_t end = std::min(shown.find('&', value), shown.size());
      shown.replace(value, end - value, "***");
    }
  }
  // Searched in `shown`, not in `address`, because the replacements above may have changed the
  // length and the places must fit the text that is edited.
  const auto [start, size] = password_span(shown);
  if (start != std::string::npos) {
    shown.replace(start, size, "***");
  }
  return shown;
}

// Collects the passwords from the unmasked address and blots out each place where `text` repeats
// one, for messages that come from a database library and may quote what it was given.
std::string without_password(std::string text, std::string_view address) {
  std::vector<std::string> secrets;
  if (const auto [start, size] = password_span(address); start != std::string::npos && size > 0) {
    secrets.emplace_back(address.substr(start, size));
  }
  for (const std::string_view name : {"password=", "PASSWORD="}) {
    for (std::size_t at = address.find(name); at != std::string_view::npos; at = address.find(name, at + 1)) {
      const std::size_t value = at + name.size();
      const std::size_t end = std::min(address.find('&', value), address.size());
      // An empty secret would be found at every place of the text, and each mask put in would
      // lengthen it, so the replacement below would not end.
      if (end > value) {
        secrets.emplace_back(address.substr(value, end - value));
      }
    }
  }
  for (const std::string& secret : secrets) {
    // The search goes on after the three characters of the mask; otherwise a password of a single
    // * would be found again in its own mask forever.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// Returns the version found, before the steps. A target at or below that version changes nothing.
int migrate_store(SqlConnection& connection, int target) {
  // The write lock comes before the version is read. Otherwise two programs opening a new store
  // could both read version 0 and both create its tables.
  connection.begin_writing();
  try {
    const int from = stored_version(connection);
    if (from == 0 && holds_other_tables(connection)) {
      throw StoreError("it holds tables of its own and no version of a history store: it is not one");
    }
    if (from > STORE_SCHEMA_VERSION) {
      throw StoreError("the store is of version " + decimal(static_cast<std::uint64_t>(from)) +
                       ", newer than this program's " + decimal(std::uint64_t{STORE_SCHEMA_VERSION}) +
                       "; use a newer quendrix-profile");
    }
    // Runs just the steps the store lacks: from 0 to 2 both, from 1 to 2 only the one at index 1.
    // A target beyond the table makes `at` throw, which rolls back like other failures.
    for (int version = from; version < target; ++version) {
      for (const std::string_view statement :
           migration_steps().at(static_cast<std::size_t>(version)).statements) {
        connection.query(with_dialect(statement, connection.dialect()), {});
      }
    }
    // A new store gets its table of versions here, with the target as its one row; later
    // migrations update that row, so the UPDATE needs no WHERE.
    if (from == 0 && target > 0) {
      connection.query("CREATE TABLE store_version (version INTEGER NOT NULL)", {});
      connection.query("INSERT INTO store_version (version) VALUES (?)",
                       std::vector<SqlValue>{std::int64_t{target}});
    } else if (target > from) {
      connection.query("UPDATE store_version SET version = ?", std::vector<SqlValue>{std::int64_t{target}});
    }
    // The schema and the version are committed together. Both databases can roll back a CREATE or
    // ALTER, so a failed step leaves the store at its old version.
    connection.commit();
    return from;
  } catch (...) {
    connection.rollback();
    throw;
  }
}

HistoryStore::HistoryStore(const std::string& address, bool create) : shown_(masked_address(address)) {
  const bool postgresql = is_postgresql_address(address);
  try {
    // `create` concerns SQLite files alone; a PostgreSQL database has to exist already.
    connection_ = postgresql ? connect_postgresql(address) : connect_sqlite(address, create);
    migrated_from_ = migrate_store(*connection_, STORE_SCHEMA_VERSION);
    version_ = STORE_SCHEMA_VERSION;
  } catch (const StoreError& error) {
    // The error is raised anew with the password taken out of its text, since a message from the
    // connection may repeat the address.
    throw StoreError(without_password(error.what(), address));
  }
}

// Returns one flag for each entry, in order: true when stored, false when its identity was there
// already. The call is one transaction, so an entry that fails undoes those before it too.
std::vector<bool> HistoryStore::add(const std::vector<HistoryEntry>& entries) {
  std::vector<bool> added;
  added.reserve(entries.size());
  // Taken once, so the entries of one call share their `added_time`.
  const std::string now = utc_now();
  connection_->begin_writing();
  try {
    for (const HistoryEntry& entry : entries) {
      if (!finite_figures(entry)) {
        throw StoreError("a figure of " + quendrix::quoted(entry.source) + " is not a finite number");
      }
      // In the order of the INSERT's columns, not of the table's: `added_time` and `base_commit`
      // come last. A new column needs its place in the list, in the '?' and here.
      const std::vector<SqlValue> values = {
          entry.identity,   entry.kind,       entry.schema, entry.host,       entry.cpu_model,
          entry.compiler,   entry.build_type, entry.flags,  entry.commit,     entry.version,
          entry.start_time, entry.source,     now,          entry.base_commit};
      const std::vector<SqlRow> rows = connection_->query(
          "INSERT INTO results (identity, kind, schema_name, host, cpu_model, compiler, build_type, flags, "
          "commit_id, version, start_time, source, added_time, base_commit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
          "?, "
          "?, ?, ?, ?, ?) ON CONFLICT (identity) DO NOTHING RETURNING id",
          values);
      // A conflict on the identity inserts nothing and so returns no id. The stored result keeps
      // its settings and figures, and a second entry with the same identity within one call is
      // skipped likewise.
      if (rows.empty()) {
        added.push_back(false);
        continue;
      }
      const std::int64_t id = integer_of(rows.at(0).at(0));
      // The result's row exists by now, as the foreign keys of both tables require. A key given
      // twice in one entry breaks the primary key and rolls the whole call back, as does a
      // figure's name given twice.
      for (const auto& [key, value] : entry.settings) {
        connection_->query("INSERT INTO settings (result_id, key, value) VALUES (?, ?, ?)",
                           std::vector<SqlValue>{id, key, value});
      }
      for (const EntryFigure& figure : entry.figures) {
        connection_->query("INSERT INTO figures (result_id, name, value, low, high) VALUES (?, ?, ?, ?, ?)",
                           std::vector<SqlValue>{id, figure.name, figure.value, optional_value(figure.low),
                                                 optional_value(figure.high)});
      }
      added.push_back(true);
    }
    connection_->commit();
  } catch (...) {
    connection_->rollback();
    throw;
  }
  return added;
}

std::vector<HistoryEntry> HistoryStore::select(const HistoryFilter& filter) {
  std::vector<SqlValue> parameters;
  // The clause names the results' table `r`, so each of the three queries below must use that
  // alias; they also share the same parameters.
  const std::string where = where_clause(filter, parameters);
  connection_->begin_reading();
  std::vector<HistoryEntry> entries;
  try {
    const std::vector<SqlRow> rows = connection_->query(
        "SELECT r.id, r.identity, r.kind, r.schema_name, r.host, r.cpu_model, r.compiler, r.build_type, "
        "r.flags, r.commit_id, r.base_commit, r.version, r.start_time, r.source FROM results r" +
            where + " ORDER BY r.start_time, r.id",
        parameters);
    // Maps a result's id to its index in `entries`, as the rows of settings and figures name their
    // result by id and come in another order than the entries.
    std::map<std::int64_t, std::size_t> place;
    entries.reserve(rows.size());
    for (const SqlRow& row : rows) {
      HistoryEntry entry;
      // In the order of the SELECT's columns after the id, so field i is read from column i + 1;
      // the two lists must change together.
      const std::array<std::string*, 13> fields = {
          &entry.identity, &entry.kind,       &entry.schema, &entry.host,   &entry.cpu_model,
          &entry.compiler, &entry.build_type, &entry.flags,  &entry.commit, &entry.base_commit,
          &entry.version,  &entry.start_time, &entry.source};
      for (std::size_t i = 0; i < fields.size(); ++i) {
        *fields[i] = text_of(row.at(i + 1));
      }
      // The size before the push is the index that this entry is about to get.
      place.emplace(integer_of(row.at(0)), entries.size());
      entries.push_back(std::move(entry));
    }
    // Sorted by key, so results with equal settings list them in the same order, whatever order
    // they were added in.
    for (const SqlRow& row : connection_->query(
             "SELECT s.result_id, s.key, s.value FROM settings s JOIN results r ON r.id = s.result_id" +
                 where + " ORDER BY s.result_id, s.key",
             parameters)) {
      entries.at(place.at(integer_of(row.at(0))))
          .settings.emplace_back(text_of(row.at(1)), text_of(row.at(2)));
    }
    for (const SqlRow& row : connection_->query(
             "SELECT f.result_id, f.name, f.value, f.low, f.high FROM figures f JOIN results r ON r.id = "
             "f.result_id" +
                 where + " ORDER BY f.result_id, f.name",
             parameters)) {
      // A bound stored as NULL comes back as nothing. The column of the value is NOT NULL, so the
      // 0.0 merely satisfies the type.
      entries.at(place.at(integer_of(row.at(0))))
          .figures.push_back(
              {text_of(row.at(1)), real_of(row.at(2)).value_or(0.0), real_of(row.at(3)), real_of(row.at(4))});
    }
    connection_->commit();
  } catch (...) {
    // Ends the transaction so that the connection can begin another, then passes the first error
    // on.
    connection_->rollback();
    throw;
  }
  return entries;
}

}  // namespace quendrix
