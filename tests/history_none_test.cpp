// The store's back ends of a build without their libraries (the Windows
// cross build): each says what the build lacks, and where to add results
// instead, rather than open anything.
#include <string>

#include <gtest/gtest.h>

#include "profile/history/sql_connection.hpp"

namespace quendrix {
namespace {

TEST(HistoryWithoutLibraries, EachBackEndSaysWhatTheBuildLacks) {
  EXPECT_EQ(sqlite_missing(),
            "this build has no SQLite, so no history store: add its result files to a store on a machine "
            "whose build has one");
  try {
    connect_sqlite("history.sqlite", true);
    ADD_FAILURE() << "an SQLite store opened";
  } catch (const StoreError& error) {
    EXPECT_EQ(std::string(error.what()),
              "this build has no SQLite, so no history store: add its result files to a store on a machine "
              "whose build has one");
  }
  try {
    connect_postgresql("postgresql://lab@db/results");
    ADD_FAILURE() << "a PostgreSQL store opened";
  } catch (const StoreError& error) {
    EXPECT_EQ(std::string(error.what()),
              "this build has no PostgreSQL client (libpq): its stores are SQLite files");
  }
}

}  // namespace
}  // namespace quendrix
