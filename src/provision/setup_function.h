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

// Asks the server's setup function for its status, proving the stored setup secret; "INTERNAL" without a
// valid secret or an address, before anything is sent.
Result<JsonResponse> setup_company_status(ProvisionHttp& http, const SetupState& state);

// Takes in a status answer: a 200 with "ok" true and a publishable key of the accepted form stores the
// target's address and the key in the state. Another answer gives the function's own code when it is one
// of the known setup codes, else "SUPABASE_REFUSED", and changes nothing.
Result<void> accept_setup_status(SetupState& state, const JsonResponse& response);

// Whether the function says this server's setup has already been finished.
bool setup_done_answer(const JsonResponse& response);

}  // namespace cva
