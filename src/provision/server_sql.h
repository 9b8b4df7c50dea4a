#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/secret.h"
#include "provision/server_bundle.h"
#include "provision/sql_runner.h"

namespace cva {

// A single-quoted SQL literal with every single quote doubled; nothing else changes. Every value the host
// places into SQL goes through it.
std::string sql_quote(std::string_view text);

// The versions recorded in the server's migration bookkeeping; "SUPABASE_REFUSED" for rows of another shape.
Result<std::set<std::string>> applied_versions(SqlRunner& runner);

// Told "Migration i of n" before each migration that is sent.
using MigrationProgress = std::function<void(std::string_view detail)>;

// Creates the bookkeeping when missing, then runs every migration not yet recorded, each in one transaction
// with its record, in the bundle's order; the first failure ends the run.
Result<void> apply_migrations(SqlRunner& runner, const ServerBundle& bundle,
                              const MigrationProgress& progress);

// Whether every migration of the bundle is recorded; false while the bookkeeping does not exist.
Result<bool> all_migrations_applied(SqlRunner& runner, const ServerBundle& bundle);

// What the server is configured with, apart from the key made on each call.
struct ServerConfigArgs {
  std::string backend_url;    // the server's public address
  std::string functions_url;  // where the database reaches the server's functions
  std::string broker_base_url;
  std::string internal_gateway_url;  // the one plain-HTTP address accepted as functions_url
  SecretString setup_secret;
  std::string client_slug;
};

// The setup secret's SHA-256 as 64 lowercase hex digits.
std::string setup_secret_digest(const SecretString& secret);

// Calls the server's configuration function with a new random server key; "INVALID_CODE" before any SQL for
// an argument of the wrong form.
Result<void> configure_server(SqlRunner& runner, const ServerConfigArgs& args, const ServerBundle& bundle);

// Whether the server holds this setup secret's digest and this backend address; false where the server
// refuses the query (its configuration does not exist yet).
Result<bool> server_config_verified(SqlRunner& runner, const SecretString& setup_secret,
                                    std::string_view backend_url);

// Records the bundle's server version after an update; "INVALID_CODE" for a version of the wrong form.
Result<void> set_server_version(SqlRunner& runner, const ServerBundle& bundle);

}  // namespace cva
