#pragma once

#include <string>

#include "core/app_error.h"
#include "provision/provision_http.h"
#include "provision/setup_state.h"

namespace cva {

inline constexpr std::size_t kMaxPublishableKeyBytes = 512;

// The company server's public address as the target defines it: the cloud project's address from its
// reference, or the normalised self-hosted server address; "INTERNAL" when neither can be formed.
Result<std::string> target_backend_url(const SetupState& state);

// 1 to 512 bytes of [A-Za-z0-9._-].
bool is_publishable_key(std::string_view key);

// Where the server is called before its address is stored: the stored address without trailing "/", else the
// target's own.
Result<std::string> called_backend_url(const SetupState& state);

// Asks the server's setup function for its status, proving the stored setup secret; "INTERNAL" without a
// valid secret or an address, before anything is sent.
Result<JsonResponse> setup_company_status(ProvisionHttp& http, const SetupState& state);

// Takes in a status answer: a 200 with "ok" true and a publishable key of the accepted form stores the
// target's address and the key in the state. Another answer gives the function's own code when it is one
// of the known setup codes, else "SUPABASE_REFUSED", and changes nothing.
Result<void> accept_setup_status(SetupState& state, const JsonResponse& response);

// Takes in a self-hosted stack's status answer: a 200 with "ok" true, the bundle's server version and a
// publishable key of the accepted form stores the key. "SETUP_DONE" when the setup was finished before; any
// other answer means the bundle's functions are not (or not yet) on the stack: "SERVER_FUNCTIONS_MISSING".
Result<void> accept_functions_status(SetupState& state, const JsonResponse& response,
                                     std::string_view server_version);

// Whether the function says this server's setup has already been finished.
bool setup_done_answer(const JsonResponse& response);

}  // namespace cva
