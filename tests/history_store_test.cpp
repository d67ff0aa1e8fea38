// The history's store on each back end: SQLite in a file of the test's
// own, and PostgreSQL in a database of the test's own on the server that
// QUENDRIX_TEST_POSTGRESQL names (the one .ci/run starts by default),
// skipped with a line when none answers.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "profile/history/store.hpp"

#ifndef QUENDRIX_TEST_DATA
#error "QUENDRIX_TEST_DATA names the folder of the tests' data"
#endif

namespace quendrix {

// An entry as a failure shows it.
// NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest calls
void PrintTo(const HistoryEntry& e, std::ostream* out) {
  *out << e.identity << " " << e.kind << " " << e.host << " [" << e.build() << "] " << e.commit << " "
       << e.start_time << " " << e.source << " {" << e.settings_text() << "}";
  for (const EntryFigure& f : e.figures) {
    *out << " " << f.name << "=" << f.value;
  }
}

namespace {

constexpr std::string_view DEFAULT_POSTGRESQL =
    "postgresql://quendrix_test:quendrix_test@127.0.0.1:5432/quendrix_test";

std::string postgresql_server() {
  const char* given = std::getenv("QUENDRIX_TEST_POSTGRESQL");
  return given != nullptr && *given != '\0' ? std::string(given) : std::string(DEFAULT_POSTGRESQL);
}

// The address of `server` with its database replaced by `database`.
std::string with_database(const std::string& server, const std::string& database) {
  const std::size_t slash = server.find('/', server.find("//") + 2);
  const std::size_t query = server.find('?');
  return server.substr(0, slash) + "/" + database + (query == std::string::npos ? "" : server.substr(query));
}

// A store of the test's own on one back end: made empty, removed after.
class StorePlace {
 public:
  StorePlace(bool postgresql, const std::string& name) : postgresql_(postgresql) {
    if (!postgresql_) {
      folder_ = std::filesystem::temp_directory_path() /
                ("quendrix-history-" + name + "-" + std::to_string(std::random_device{}()));
      std::filesystem::remove_all(folder_);
      address_ = (folder_ / "store.sqlite").string();
      return;
    }
    database_ = "quendrix_test_" + name + "_" + std::to_string(std::random_device{}() % 1000000);
    for (char& c : database_) {
      c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? static_cast<char>(std::tolower(c)) : '_';
    }
    try {
      admin_ = connect_postgresql(postgresql_server());
    } catch (const StoreError& error) {
      skip_ = std::string("no PostgreSQL server answers at QUENDRIX_TEST_POSTGRESQL (") + error.what() +
              "); .ci/run starts one";
      return;
    }
    // A name made of letters, digits and '_' alone: no value to bind here.
    admin_->query("DROP DATABASE IF EXISTS " + database_, {});
    admin_->query("CREATE DATABASE " + database_, {});
    address_ = with_database(postgresql_server(), database_);
  }
  StorePlace(const StorePlace&) = delete;
  StorePlace& operator=(const StorePlace&) = delete;
  StorePlace(StorePlace&&) = delete;
  StorePlace& operator=(StorePlace&&) = delete;
  ~StorePlace() {
    if (!postgresql_) {
      std::filesystem::remove_all(folder_);
    } else if (admin_) {
      try {
        admin_->query("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)", {});
      } catch (const StoreError&) {
        // Left for the next run's DROP.
      }
    }
  }

  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] const std::string& skip() const { return skip_; }

 private:
  bool postgresql_;
  std::filesystem::path folder_;
  std::string database_;
  std::string address_;
  std::string skip_;
  std::unique_ptr<SqlConnection> admin_;
};

// A filter of the given fields alone.
HistoryFilter filter(std::optional<std::string> host, std::optional<std::string> build = std::nullopt,
                     std::optional<std::string> kind = std::nullopt,
                     std::vector<std::pair<std::string, std::string>> settings = {}) {
  HistoryFilter f;
  f.host = std::move(host);
  f.build = std::move(build);
  f.kind = std::move(kind);
  f.settings = std::move(settings);
  return f;
}

HistoryEntry entry(int i, std::string host = "lab-1") {
  HistoryEntry e;
  e.identity = "identity-" + std::to_string(i) + "-" + host;
  e.kind = std::string(PROFILE_KIND);
  e.schema = "quendrix-profile/3";
  e.host = std::move(host);
  e.cpu_model = "AMD EPYC";
  e.compiler = "GNU 12.2.0";
  e.build_type = "Release";
  e.flags = "-O3 -ffp-contract=off";
  e.commit = "c" + std::to_string(i);
  e.version = "1.0.0";
  e.start_time = "2027-01-01T00:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "Z";
  e.source = "r" + std::to_string(i) + ".json";
  e.settings = {{"iterations", "100000"}, {"repetitions", i % 2 == 0 ? "20" : "5"}};
  e.figures = {{"p99", 551.0 + i, std::nullopt, std::nullopt},
               {"steady", 523.5 + i * 0.25, std::nullopt, std::nullopt}};
  return e;
}

class HistoryStoreTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    place_ = std::make_unique<StorePlace>(GetParam(),
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    if (!place_->skip().empty()) {
      GTEST_SKIP() << place_->skip();
    }
  }
  [[nodiscard]] const std::string& address() const { return place_->address(); }

 private:
  std::unique_ptr<StorePlace> place_;
};

TEST_P(HistoryStoreTest, KeepsWhatIsAddedAndAResultAddedTwiceOnce) {
  HistoryStore store(address(), true);
  const std::vector<HistoryEntry> first = {entry(1), entry(2)};
  EXPECT_EQ(store.add(first), (std::vector<bool>{true, true}));
  // Again, with a new one among them: only the new one is added.
  EXPECT_EQ(store.add({entry(2), entry(3), entry(1)}), (std::vector<bool>{false, true, false}));
  const std::vector<HistoryEntry> stored = store.select({});
  ASSERT_EQ(stored.size(), 3U);
  EXPECT_EQ(stored[0], entry(1));
  EXPECT_EQ(stored[2], entry(3));
  // And from another opening of the store.
  HistoryStore again(address(), false);
  EXPECT_EQ(again.select({}).size(), 3U);
  EXPECT_EQ(again.migrated_from(), STORE_SCHEMA_VERSION);
}

TEST_P(HistoryStoreTest, KeepsAReadResultFileAsItWasRead) {
  HistoryStore store(address(), true);
  for (const char* name : {"profile-schema-1.json", "profile-schema-2.json"}) {
    SCOPED_TRACE(name);
    const HistoryEntry read = read_entry(std::string(QUENDRIX_TEST_DATA) + "/" + name);
    EXPECT_FALSE(read.figures.empty());
    ASSERT_EQ(store.add({read}), std::vector<bool>{true});
    const std::vector<HistoryEntry> stored = store.select({});
    const auto found = std::find_if(stored.begin(), stored.end(),
                                    [&read](const HistoryEntry& e) { return e.identity == read.identity; });
    ASSERT_NE(found, stored.end());
    EXPECT_EQ(*found, read);
  }
}

TEST_P(HistoryStoreTest, AnAddThatFailsHalfwayAddsNothing) {
  HistoryStore store(address(), true);
  ASSERT_EQ(store.add({entry(1)}), std::vector<bool>{true});
  HistoryEntry twice = entry(3);
  // The same figure twice: the store refuses the second, after the rows of
  // entry 2 and of entry 3's result were written.
  twice.figures.push_back(twice.figures.front());
  EXPECT_THROW(store.add({entry(2), twice, entry(4)}), StoreError);
  HistoryEntry not_finite = entry(5);
  not_finite.figures[0].value = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(store.add({entry(6), not_finite}), StoreError);
  const std::vector<HistoryEntry> stored = store.select({});
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0], entry(1));
  // The store is still whole: what is added next is kept.
  EXPECT_EQ(store.add({entry(2)}), std::vector<bool>{true});
}

TEST_P(HistoryStoreTest, SelectsByHostBuildKindAndSettings) {
  HistoryStore store(address(), true);
  HistoryEntry other_build = entry(4);
  other_build.compiler = "Clang 14.0.6";
  HistoryEntry ab = entry(5);
  ab.kind = std::string(AB_KIND);
  store.add({entry(1), entry(2), entry(3, "lab-2"), other_build, ab});
  const struct {
    const char* name;
    HistoryFilter filter;
    std::vector<std::string> identities;
  } cases[] = {
      {"all",
       {},
       {"identity-1-lab-1", "identity-2-lab-1", "identity-3-lab-2", "identity-4-lab-1", "identity-5-lab-1"}},
      {"host", filter("lab-2"), {"identity-3-lab-2"}},
      {"build", filter(std::nullopt, "Clang 14.0.6 Release -O3 -ffp-contract=off"), {"identity-4-lab-1"}},
      {"kind", filter(std::nullopt, std::nullopt, std::string(AB_KIND)), {"identity-5-lab-1"}},
      {"setting",
       filter(std::nullopt, std::nullopt, std::nullopt, {{"repetitions", "20"}}),
       {"identity-2-lab-1", "identity-4-lab-1"}},
      {"two settings",
       filter(std::nullopt, std::nullopt, std::nullopt, {{"repetitions", "5"}, {"iterations", "100000"}}),
       {"identity-1-lab-1", "identity-3-lab-2", "identity-5-lab-1"}},
      // A value that would change a statement built of text is only a value.
      {"quotes", filter("x' OR '1'='1"), {}},
      {"host and setting",
       filter("lab-1", std::nullopt, std::nullopt, {{"repetitions", "5"}}),
       {"identity-1-lab-1", "identity-5-lab-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> identities;
    for (const HistoryEntry& e : store.select(c.filter)) {
      identities.push_back(e.identity);
    }
    EXPECT_EQ(identities, c.identities);
  }
}

TEST_P(HistoryStoreTest, AStoreOfTheVersionBeforeIsMigratedWithWhatItHeld) {
  {
    // A store as the version before made it, with a result in it.
    std::unique_ptr<SqlConnection> old =
        GetParam() ? connect_postgresql(address()) : connect_sqlite(address(), true);
    EXPECT_EQ(migrate_store(*old, 1), 0);
    old->query(
        "INSERT INTO results (identity, kind, schema_name, host, cpu_model, compiler, build_type, flags, "
        "commit_id, "
        "version, start_time, source, added_time) VALUES ('old', 'profile', 'quendrix-profile/3', 'lab-1', "
        "'cpu', "
        "'GNU 12.2.0', 'Release', '-O3', 'c0', '1.0.0', '2026-12-31T00:00:00Z', 'old.json', "
        "'2027-01-01T00:00:00Z')",
        {});
    old->query("INSERT INTO figures (result_id, name, value) SELECT id, 'steady', 520.25 FROM results", {});
  }
  HistoryStore store(address(), false);
  EXPECT_EQ(store.migrated_from(), 1);
  EXPECT_EQ(store.version(), STORE_SCHEMA_VERSION);
  HistoryEntry ab = entry(1);
  ab.kind = std::string(AB_KIND);
  ab.base_commit = "c0";
  ab.figures = {{"ratio", 1.0625, 1.03125, 1.09375}};
  ASSERT_EQ(store.add({ab}), std::vector<bool>{true});
  const std::vector<HistoryEntry> stored = store.select({});
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_EQ(stored[0].identity, "old");
  EXPECT_EQ(stored[0].base_commit, "");
  ASSERT_EQ(stored[0].figures.size(), 1U);
  EXPECT_EQ(stored[0].figures[0].value, 520.25);
  EXPECT_FALSE(stored[0].figures[0].low.has_value());
  EXPECT_EQ(stored[1], ab);
}

TEST_P(HistoryStoreTest, TwoWritersAtOnceLoseNothing) {
  const HistoryStore made(address(), true);
  constexpr int EACH = 60;
  const auto writer = [this](const std::string& host) {
    HistoryStore store(address(), false);
    for (int i = 0; i < EACH; i += 3) {
      // Three new results, and one the other writer adds too.
      store.add({entry(i, host), entry(i + 1, host), entry(i + 2, host), entry(i, "both")});
    }
  };
  std::thread a(writer, "lab-a");
  std::thread b(writer, "lab-b");
  a.join();
  b.join();
  HistoryStore store(address(), false);
  EXPECT_EQ(store.select(filter("lab-a")).size(), std::size_t{EACH});
  EXPECT_EQ(store.select(filter("lab-b")).size(), std::size_t{EACH});
  EXPECT_EQ(store.select(filter("both")).size(), std::size_t{EACH / 3});
}

INSTANTIATE_TEST_SUITE_P(BackEnds, HistoryStoreTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "PostgreSQL" : "SQLite";
                         });

TEST(HistoryStoreSqlite, RefusesWhatIsNoStore) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("quendrix-history-refuses-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const std::string json = (folder / "result.json").string();
  std::ofstream(json) << "{\"schema\": \"quendrix-profile/3\"}\n";
  const std::string other = (folder / "other.sqlite").string();
  connect_sqlite(other, true)->query("CREATE TABLE t (x INTEGER)", {});
  const std::string newer = (folder / "newer.sqlite").string();
  { HistoryStore made(newer, true); }
  connect_sqlite(newer, false)->query("UPDATE store_version SET version = 99", {});
  struct Case {
    std::string address;
    bool create;
    std::string line;
  };
  const std::vector<Case> cases = {
      {(folder / "missing.sqlite").string(), false, "there is no store"},
      {json, true, "is not a history store"},
      {other, true, "it holds tables of its own"},
      {newer, false, "the store is of version 99, newer than this program's 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    try {
      HistoryStore store(c.address, c.create);
      ADD_FAILURE() << "opened";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(c.line), std::string::npos) << error.what();
    }
  }
  std::ifstream kept(json);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"schema\": \"quendrix-profile/3\"}\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.sqlite"));
  std::filesystem::remove_all(folder);
}

TEST(HistoryStoreAddress, APasswordIsNeverShown) {
  const struct {
    std::string address;
    std::string shown;
  } cases[] = {
      {"postgresql://lab:s3cret@db.example:5432/results", "postgresql://lab:***@db.example:5432/results"},
      {"postgres://lab:p%40ss@db/results?sslmode=require", "postgres://lab:***@db/results?sslmode=require"},
      {"postgresql://lab@db/results?password=s3cret&sslmode=require",
       "postgresql://lab@db/results?password=***&sslmode=require"},
      {"postgresql://db/results", "postgresql://db/results"},
      {"/home/me/history.sqlite", "/home/me/history.sqlite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(masked_address(c.address), c.shown);
  }
  EXPECT_EQ(without_password("could not connect as lab:s3cret to s3cret", "postgresql://lab:s3cret@db/r"),
            "could not connect as lab:*** to ***");
  // A server that does not answer: its message names no password.
  try {
    HistoryStore store("postgresql://lab:Sup3rS3cret@127.0.0.1:1/results?connect_timeout=2", false);
    ADD_FAILURE() << "connected";
  } catch (const StoreError& error) {
    EXPECT_EQ(std::string(error.what()).find("Sup3rS3cret"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace quendrix
