// The PostgreSQL back end of the history's store, through libpq: a lab's
// shared store, with the same schema and the same statements as SQLite's
// (their '?' become $1, $2...). Values are sent as text parameters and read
// back as text, doubles in their shortest exact form. A transaction that
// writes takes a transaction-level advisory lock first, so that two
// machines migrating or adding at once go one after the other.
#include <array>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <libpq-fe.h>

#include "profile/history/sql_connection.hpp"
#include "profile/history/store.hpp"
#include "profile/text/number_text.hpp"

namespace quendrix {
namespace {

// The advisory lock of the store's writers (any number the lab's other
// programs do not use for one of theirs).
constexpr std::string_view WRITERS_LOCK = "SELECT pg_advisory_xact_lock(7142069133)";

// The types of the columns read (pg_type's OIDs).
constexpr Oid INT8_TYPE = 20;
constexpr Oid INT2_TYPE = 21;
constexpr Oid INT4_TYPE = 23;
constexpr Oid FLOAT4_TYPE = 700;
constexpr Oid FLOAT8_TYPE = 701;

// `sql` with its n-th '?' turned into $n (the statements have no '?' in a
// literal).
std::string numbered(std::string_view sql) {
  std::string text;
  text.reserve(sql.size() + 16);
  std::uint64_t next = 1;
  for (const char c : sql) {
    if (c == '?') {
      text += '$' + decimal(next++);
    } else {
      text += c;
    }
  }
  return text;
}

std::string text_parameter(const SqlValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    std::array<char, 24> digits{};
    char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), *number).ptr;
    return {digits.data(), end};
  }
  if (const auto* real = std::get_if<double>(&value)) {
    return shortest(*real);
  }
  return std::get<std::string>(value);
}

class PostgresqlConnection final : public SqlConnection {
 public:
  explicit PostgresqlConnection(const std::string& address) : connection_(PQconnectdb(address.c_str())) {
    if (connection_ == nullptr) {
      throw StoreError("cannot connect to the PostgreSQL store: out of memory");
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
      const std::string message = last_error();
      PQfinish(connection_);
      connection_ = nullptr;
      throw StoreError("cannot connect to the PostgreSQL store " + masked_address(address) + ": " + message);
    }
    // Its notices (a table that exists already) are not the program's
    // output.
    PQsetNoticeProcessor(
        connection_, [](void* /*unused*/, const char* /*message*/) {}, nullptr);
  }

  PostgresqlConnection(const PostgresqlConnection&) = delete;
  PostgresqlConnection& operator=(const PostgresqlConnection&) = delete;
  PostgresqlConnection(PostgresqlConnection&&) = delete;
  PostgresqlConnection& operator=(PostgresqlConnection&&) = delete;
  ~PostgresqlConnection() override { PQfinish(connection_); }

  [[nodiscard]] SqlDialect dialect() const noexcept override { return SqlDialect::postgresql; }

  std::vector<SqlRow> query(std::string_view sql, std::span<const SqlValue> parameters) override {
    std::vector<std::string> texts;
    texts.reserve(parameters.size());
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const SqlValue& parameter : parameters) {
      if (std::holds_alternative<std::monostate>(parameter)) {
        texts.emplace_back();
        values.push_back(nullptr);
      } else {
        texts.push_back(text_parameter(parameter));
        values.push_back(texts.back().c_str());
      }
    }
    const std::string statement = numbered(sql);
    PGresult* result = PQexecParams(connection_, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    const std::unique_ptr<PGresult, void (*)(PGresult*)> clear(result, PQclear);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw StoreError("the PostgreSQL store: " + last_error());
    }
    std::vector<SqlRow> rows;
    const int count = PQntuples(result);
    const int columns = PQnfields(result);
    rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
      SqlRow row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(result, r, c) != 0) {
          row.emplace_back(std::monostate{});
          continue;
        }
        const std::string_view text(PQgetvalue(result, r, c),
                                    static_cast<std::size_t>(PQgetlength(result, r, c)));
        const Oid type = PQftype(result, c);
        if (type == INT8_TYPE || type == INT4_TYPE || type == INT2_TYPE) {
          std::int64_t number = 0;
          std::from_chars(text.data(), text.data() + text.size(), number);
          row.emplace_back(number);
        } else if (type == FLOAT8_TYPE || type == FLOAT4_TYPE) {
          double real = 0.0;
          std::from_chars(text.data(), text.data() + text.size(), real);
          row.emplace_back(real);
        } else {
          row.emplace_back(std::string(text));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void begin_writing() override {
    query("BEGIN", {});
    query(WRITERS_LOCK, {});
  }
  void begin_reading() override { query("BEGIN", {}); }
  void commit() override { query("COMMIT", {}); }
  void rollback() noexcept override {
    if (PQtransactionStatus(connection_) != PQTRANS_IDLE) {
      PQclear(PQexec(connection_, "ROLLBACK"));
    }
  }

 private:
  [[nodiscard]] std::string last_error() const {
    std::string message = PQerrorMessage(connection_);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    for (char& c : message) {
      if (c == '\n') {
        c = ' ';
      }
    }
    return message;
  }

  PGconn* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> connect_postgresql(const std::string& address) {
  return std::make_unique<PostgresqlConnection>(address);
}

}  // namespace quendrix
