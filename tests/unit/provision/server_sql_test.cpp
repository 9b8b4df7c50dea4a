/*
 * Checks the SQL text that provisioning sends, using a runner that stores each text instead of
 * running it. three_migrations writes a bundle to a temporary folder, and the tests compare the
 * runner's sent list with the expected statements and their order. A migration run sends a table
 * set-up, a version query and then one transaction for each missing version. The last test breaks
 * one argument at a time and expects an error before anything is sent.
 */
#include "provision/server_sql.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

// Answers the version query from a fixed set and records every text it is given.
class RecordingRunner : public SqlRunner {
 public:
  explicit RecordingRunner(std::vector<std::string> recorded) : recorded_(std::move(recorded)) {}
  // Stores the text before looking at it, so sent also counts texts that get no rows. An insert
  // does not update recorded_, so a later version query still answers with the list given at
  // construction.
  Result<WipedJson> run_sql(std::string_view sql) override {
    sent.emplace_back(sql);
    WipedJson rows = WipedJson::array();
    if (sql.starts_with("select version from")) {
      for (const auto& v : recorded_) rows.push_back(WipedJson{{"version", WipedString(v)}});
    }
    return rows;
  }
  std::vector<std::string> sent;

 private:
  std::vector<std::string> recorded_;
};

std::string sha256_hex(const std::string& bytes) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> sum{};
  SHA256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), sum.data());
  return hex_lower(sum);
}

// Three migrations on disk; the first begins with a byte-order mark.
ServerBundle three_migrations(const fs::path& dir) {
  fs::create_directories(dir / "migrations");
  ServerBundle bundle{dir, {}};
  bundle.manifest.server_version = "1.0.0";
  const char* sql[] = {"\xEF\xBB\xBFselect 'one';", "select 'two';", "select 'three';"};
  for (int i = 0; i < 3; ++i) {
    // The digest covers the raw bytes, the byte-order mark included, because the file on disk
    // holds them too. The mark is left out only of the SQL that is sent.
    BundleMigration m{"2026010100000" + std::to_string(i), "step_" + std::to_string(i), "",
                      sha256_hex(sql[i])};
    // For i = 1 this gives migrations/20260101000001_step_1.sql.
    m.file = "migrations/" + m.version + "_" + m.name + ".sql";
    test::write_text(dir / m.file, sql[i]);
    bundle.manifest.migrations.push_back(m);
  }
  return bundle;
}

TEST(ServerSql, QuotesByDoublingSingleQuotesOnly) {
  EXPECT_EQ(sql_quote(""), "''");
  EXPECT_EQ(sql_quote("o'brien"), "'o''brien'");
  // Each of the two inner quotes becomes two, and the outer pair makes six.
  EXPECT_EQ(sql_quote("''"), "''''''");
  // Backslash, double quote, dollar signs and newline pass through unchanged.
  EXPECT_EQ(sql_quote("a\\'b\"$$\n"), "'a\\''b\"$$\n'");
}

TEST(ServerSql, SendsOnlyTheMigrationsNotYetRecordedNumberedInTheBundle) {
  test::TempDir dir;
  const ServerBundle bundle = three_migrations(dir.path());
  RecordingRunner runner({"20260101000000", "20260101000002"});
  std::vector<std::string> details;
  ASSERT_TRUE(apply_migrations(runner, bundle, [&](std::string_view d) { details.emplace_back(d); }));
  // The number is the place in the bundle, not a count of what is sent.
  EXPECT_EQ(details, std::vector<std::string>{"Migration 2 of 3"});
  ASSERT_EQ(runner.sent.size(), 3u);
  EXPECT_EQ(runner.sent[0],
            "create schema if not exists supabase_migrations;\n"
            "create table if not exists supabase_migrations.schema_migrations\n"
            "  (version text not null primary key, statements text[], name text);");
  EXPECT_EQ(
      runner.sent[2],
      "begin;\nselect 'two';\n"
      "insert into supabase_migrations.schema_migrations (version, name, statements)\n"
      "values ('20260101000001', 'step_1', array[]::text[])\non conflict (version) do nothing;\ncommit;");
  // The runner still answers with its two fixed versions, so 20260101000001 counts as not applied
  // although it was just sent.
  EXPECT_FALSE(*all_migrations_applied(runner, bundle));
}

TEST(ServerSql, SendsAMigrationWithoutItsByteOrderMarkAndStopsAtAChangedFile) {
  test::TempDir dir;
  const ServerBundle bundle = three_migrations(dir.path());
  // The manifest keeps the digest of the old text, so this file no longer matches it.
  test::write_text(dir / bundle.manifest.migrations[1].file, "drop table everything;");
  RecordingRunner runner({});
  EXPECT_EQ(apply_migrations(runner, bundle, [](std::string_view) {}).error(),
            AppError(AppError::Kind::BundleInvalid));
  // Table set-up, version query and the first migration: a mismatch in the second file comes after
  // the first has gone out, and the third is not sent.
  ASSERT_EQ(runner.sent.size(), 3u);
  EXPECT_TRUE(runner.sent[2].starts_with("begin;\nselect 'one';\n")) << runner.sent[2];
}

TEST(ServerSql, ConfigurationArgumentsOfTheWrongFormSendNothing) {
  test::TempDir dir;
  ServerBundle bundle = three_migrations(dir.path());
  const ServerConfigArgs good{"https://company.example", "http://kong:8000", "https://broker.example",
                              "http://kong:8000",        SecretString("s"),  "acme"};
  struct Case {
    const char* name;
    std::function<void(ServerConfigArgs&, ServerBundle&)> change;
  };
  const Case kCases[] = {
      {"backend with a path", [](ServerConfigArgs& a, ServerBundle&) { a.backend_url += "/x"; }},
      {"plain-HTTP functions address other than the gateway's",
       [](ServerConfigArgs& a, ServerBundle&) { a.functions_url = "http://other:8000"; }},
      {"broker with a trailing slash", [](ServerConfigArgs& a, ServerBundle&) { a.broker_base_url += "/"; }},
      {"slug of one character", [](ServerConfigArgs& a, ServerBundle&) { a.client_slug = "a"; }},
      {"slug beginning with a hyphen", [](ServerConfigArgs& a, ServerBundle&) { a.client_slug = "-acme"; }},
      {"slug with a quote", [](ServerConfigArgs& a, ServerBundle&) { a.client_slug = "ac'me"; }},
      {"server version with an empty suffix",
       [](ServerConfigArgs&, ServerBundle& b) { b.manifest.server_version = "1.2.3-"; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built anew from good for each case, so that one change does not carry over into the next.
    ServerConfigArgs args{good.backend_url,          good.functions_url, good.broker_base_url,
                          good.internal_gateway_url, SecretString("s"),  good.client_slug};
    ServerBundle changed{bundle.dir, bundle.manifest};
    c.change(args, changed);
    RecordingRunner runner({});
    EXPECT_EQ(configure_server(runner, args, changed).error(), AppError::invalid_code());
    EXPECT_TRUE(runner.sent.empty());
  }
  // Changed only after the loop, because the cases copy this manifest and would otherwise all
  // carry the bad version.
  bundle.manifest.server_version = "1.2.3-";
  RecordingRunner runner({});
  EXPECT_EQ(set_server_version(runner, bundle).error(), AppError::invalid_code());
  EXPECT_TRUE(runner.sent.empty());
}

}  // namespace
}  // namespace cva
