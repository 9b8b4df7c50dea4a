/*
 * Builds the SQL that migrates, configures and checks the server, and sends it through whichever
 * SqlRunner the caller supplies. A bookkeeping table decides which migrations still run, so
 * apply_migrations can be repeated after a run that stopped halfway. Values placed into statements
 * pass through sql_quote. The two yes-or-no checks read a refused query as "not there yet" and
 * hand other errors on to the caller.
 */
#include "provision/server_sql.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>

#include "connection/backend_url.h"
#include "core/util.h"
#include "provision/provision_target.h"
#include "provision/server_version.h"

namespace cva {
namespace {

// Both statements tolerate existing objects, so sending this before each migration run leaves
// earlier records alone.
constexpr std::string_view kBootstrapSql =
    "create schema if not exists supabase_migrations;\n"
    "create table if not exists supabase_migrations.schema_migrations\n"
    "  (version text not null primary key, statements text[], name text);";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kServerKeyBytes = 32;

}  // namespace

// Turns O'Brien into 'O''Brien'. Backslashes pass through unchanged, which relies on PostgreSQL's
// default standard_conforming_strings setting.
std::string sql_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

Result<std::set<std::string>> applied_versions(SqlRunner& runner) {
  auto rows = runner.run_sql("select version from supabase_migrations.schema_migrations order by version;");
  if (!rows) return rows.error();
  std::set<std::string> versions;
  for (const auto& row : *rows) {
    // One odd row fails the whole answer: skipping it would make a recorded migration look missing
    // and run it again.
    const auto version = row.is_object() ? row.find("version") : row.end();
    if (!row.is_object() || version == row.end() || !version->is_string())
      return AppError(AppError::Kind::SupabaseRefused);
    const auto& text = version->get_ref<const WipedString&>();
    versions.emplace(text.data(), text.size());
  }
  return versions;
}

Result<void> apply_migrations(SqlRunner& runner, const ServerBundle& bundle,
                              const MigrationProgress& progress) {
  if (auto created = runner.run_sql(kBootstrapSql); !created) return created.error();
  // Read once, after the table surely exists; the loop works from this snapshot.
  const auto applied = applied_versions(runner);
  if (!applied) return applied.error();
  const auto& migrations = bundle.manifest.migrations;
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    const BundleMigration& migration = migrations[i];
    if (applied->contains(migration.version)) continue;
    // Counts positions in the whole bundle, not just the pending ones: with 3 of 5 recorded, the
    // first message is "Migration 4 of 5".
    progress("Migration " + std::to_string(i + 1) + " of " + std::to_string(migrations.size()));
    auto sql = load_migration_sql(bundle.dir, migration);
    if (!sql) return sql.error();
    std::string_view body = *sql;
    // The mark is tolerable only at the very start of a text, and "begin;" is about to go in front
    // of it. The digest was checked earlier, over the bytes with the mark.
    if (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
    // Body and record commit together, so a failure leaves neither. The newline before the insert
    // keeps a trailing "--" comment from swallowing it. A migration must end its last statement
    // with a semicolon and must not commit by itself, or the pairing breaks.
    const std::string text =
        "begin;\n" + std::string(body) +
        "\ninsert into supabase_migrations.schema_migrations (version, name, statements)\n"
        "values (" +
        sql_quote(migration.version) + ", " + sql_quote(migration.name) +
        ", array[]::text[])\non conflict (version) do nothing;\ncommit;";
    if (auto ran = runner.run_sql(text); !ran) return ran.error();
  }
  return {};
}

Result<bool> all_migrations_applied(SqlRunner& runner, const ServerBundle& bundle) {
  const auto applied = applied_versions(runner);
  if (!applied) {
    // Rows of an unexpected shape carry the same error kind, so they also count as not applied.
    if (applied.error() == AppError(AppError::Kind::SupabaseRefused)) return false;
    return applied.error();
  }
  const auto& migrations = bundle.manifest.migrations;
  return std::all_of(migrations.begin(), migrations.end(),
                     [&](const BundleMigration& m) { return applied->contains(m.version); });
}

std::string setup_secret_digest(const SecretString& secret) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> sum{};
  SHA256(secret.bytes().data(), secret.size(), sum.data());
  return hex_lower(sum);
}

Result<void> configure_server(SqlRunner& runner, const ServerConfigArgs& args, const ServerBundle& bundle) {
  SecretBytes key_bytes(kServerKeyBytes);
  random_bytes(key_bytes.span());
  std::string key_text = encode_base64url(key_bytes.span());
  // The raw bytes are cleared once encoded, and the plain text is wiped once the SecretString has
  // been made from it.
  key_bytes.clear();
  const SecretString server_key(key_text);
  secure_zero(key_text.data(), key_text.size());
  const std::string digest = setup_secret_digest(args.setup_secret);
  const std::string& version = bundle.manifest.server_version;
  // functions_url passes without the canonical check only when it equals internal_gateway_url
  // exactly; the other addresses have no such exception.
  if (!is_canonical_backend_url(args.backend_url) ||
      !(args.functions_url == args.internal_gateway_url || is_canonical_backend_url(args.functions_url)) ||
      !is_canonical_backend_url(args.broker_base_url) || !is_valid_client_slug(args.client_slug) ||
      !is_valid_server_version(version)) {
    return AppError::invalid_code();
  }
  SecretString sql("select private.configure_server(");
  // The order is the positional argument order of private.configure_server, so the two must change
  // together. The setup secret goes out only as its digest.
  const std::string_view values[] = {args.backend_url, args.functions_url, args.broker_base_url,
                                     digest,           server_key.view(),  args.client_slug,
                                     version};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    std::string quoted = sql_quote(values[i]);
    if (i > 0) sql.append(", ");
    sql.append(quoted);
    // Each quoted copy is wiped, since one of them holds the server key.
    secure_zero(quoted.data(), quoted.size());
  }
  sql.append(");");
  if (auto ran = runner.run_sql(sql.view()); !ran) return ran.error();
  return {};
}

Result<bool> server_config_verified(SqlRunner& runner, const SecretString& setup_secret,
                                    std::string_view backend_url) {
  // A missing config row yields null, which coalesce turns into false, so both keys must exist and
  // match for ok to be true.
  const std::string sql =
      "select coalesce((select c.value = " + sql_quote(setup_secret_digest(setup_secret)) +
      " from private.config c where c.key = 'setup_secret_sha256'), false) and "
      "coalesce((select c.value = " +
      sql_quote(backend_url) + " from private.config c where c.key = 'public_backend_url'), false) as ok;";
  const auto rows = runner.run_sql(sql);
  if (!rows) {
    if (rows.error() == AppError(AppError::Kind::SupabaseRefused)) return false;
    return rows.error();
  }
  if (rows->empty() || !(*rows)[0].is_object()) return false;
  const auto ok = (*rows)[0].find("ok");
  return ok != (*rows)[0].end() && ok->is_boolean() && ok->get<bool>();
}

Result<void> set_server_version(SqlRunner& runner, const ServerBundle& bundle) {
  const std::string& version = bundle.manifest.server_version;
  if (!is_valid_server_version(version)) return AppError::invalid_code();
  if (auto ran = runner.run_sql("select private.set_server_version(" + sql_quote(version) + ");"); !ran)
    return ran.error();
  return {};
}

}  // namespace cva
