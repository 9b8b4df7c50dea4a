#pragma once

#include <optional>
#include <string_view>

#include "core/app_error.h"
#include "core/wiped_json.h"

namespace cva {

struct JsonResponse;

// Where the host's own SQL for a company server runs: the Management API for a cloud project, the gateway
// of a self-hosted stack.
class SqlRunner {
 public:
  virtual ~SqlRunner() = default;
  // The rows as a JSON array.
  virtual Result<WipedJson> run_sql(std::string_view sql) = 0;
};

// The five characters of [0-9A-Z] that follow the first "ERROR:" (and white space) that has them and a colon.
std::optional<std::string_view> find_sql_state(std::string_view text);

// The error text of a refused SQL answer: its JSON "message" when it has one, else the whole text.
std::string_view sql_error_text(const JsonResponse& response);

// "SETUP_DONE" for the server's own refusal to set up a second time (state 22023 and its words), else
// "SUPABASE_REFUSED".
AppError sql_failure(std::optional<std::string_view> state, std::string_view error_text);

// The rows of a 2xx answer, which must be a JSON array; "SUPABASE_REFUSED" otherwise.
Result<WipedJson> sql_rows(const JsonResponse& response);

}  // namespace cva
