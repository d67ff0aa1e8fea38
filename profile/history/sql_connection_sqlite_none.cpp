// The SQLite back end of a build without SQLite (the Windows cross build):
// the history's store is kept on a machine that has it.
#include "profile/history/sql_connection.hpp"

namespace quendrix {

std::string_view sqlite_missing() noexcept {
  return "this build has no SQLite, so no history store: add its result files to a store on a machine "
         "whose build has one";
}

std::unique_ptr<SqlConnection> connect_sqlite(const std::string& /*path*/, bool /*create*/) {
  throw StoreError(std::string(sqlite_missing()));
}

}  // namespace quendrix
