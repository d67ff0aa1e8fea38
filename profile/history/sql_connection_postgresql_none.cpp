// The PostgreSQL back end of a build without libpq: only SQLite stores.
#include "profile/history/sql_connection.hpp"

namespace quendrix {

std::unique_ptr<SqlConnection> connect_postgresql(const std::string& /*address*/) {
  throw StoreError("this build has no PostgreSQL client (libpq): its stores are SQLite files");
}

}  // namespace quendrix
