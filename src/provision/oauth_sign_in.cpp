/*
 * Carries out a whole browser sign-in as one blocking command: it opens the listener, sends the
 * browser to the authorisation address, waits for the code, exchanges it at the broker and hands
 * the new credential on to be listed and stored. Each step feeds the next, and the first failure
 * ends the command with its error.
 */
#include "provision/oauth_sign_in.h"

#include <string>

#include "core/util.h"
#include "protect/hidden.h"
#include "provision/oauth_broker.h"
#include "provision/oauth_listener.h"
#include "provision/oauth_pkce.h"
#include "provision/provision_context.h"
#include "provision/supabase_access_store.h"

namespace cva {
namespace {

// The browser is handed a copy of the address, wiped once it has been handed over.
bool open_in_browser(CommandContext& ctx, const SecretString& address) {
  std::string uri(address.view());
  const bool opened = ctx.open_uri(uri);
  secure_zero(uri.data(), uri.size());
  return opened;
}

}  // namespace

Result<OrganizationsResult> provision_oauth_begin(CommandContext& ctx, const NoArgs&) {
  const SecretString client_id = oauth_client_id();
  const SecretString broker_base = oauth_broker_base_url();
  if (client_id.empty() || broker_base.empty()) return AppError::internal();
  // Clears a cancellation left from an earlier run, which would otherwise end this wait
  // immediately.
  ctx.state.provision.cancel.store(false);

  // Only the challenge goes into the browser's address; the verifier stays here until the
  // exchange, where it ties the code to this sign-in.
  const SecretString verifier = pkce_random_text();
  const SecretString challenge = pkce_challenge(verifier.view());
  // The listener has to be open before the address is built, because the state contains its port
  // and the browser may return as soon as it is opened.
  auto listener = open_oauth_listener();
  if (!listener) return listener.error();
  const SecretString state = oauth_state_text(listener->port);
  const SecretString redirect_uri = oauth_redirect_uri(broker_base.view());
  {
    // Limited to this block so that the full address does not live on through the wait, which can
    // last ten minutes.
    const SecretString authorize_address = oauth_authorize_address();
    if (authorize_address.empty()) return AppError::internal();
    const SecretString address = build_authorize_url(
        authorize_address.view(), {client_id.view(), redirect_uri.view(), state.view(), challenge.view()});
    if (!open_in_browser(ctx, address)) return AppError::internal();
  }
  auto code = run_oauth_callback_listener(std::move(*listener), state.view(), ctx.state.provision.cancel);
  if (!code) return code.error();

  const SecretString management_base = management_api_base_url();
  if (management_base.empty()) return AppError::internal();
  auto http = broker_http_client(ctx, management_base.view(), broker_base.view());
  if (!http) return http.error();
  // Taken before the request, so the time the exchange takes makes the computed expiry early, not
  // late.
  const std::uint64_t now = unix_time_now();
  // The redirect address must be the one sent in the authorisation request, as OAuth requires the
  // two to match.
  WipedJson grant = {{"grantType", "authorization_code"},
                     {"code", WipedString(code->view())},
                     {"codeVerifier", WipedString(verifier.view())},
                     {"redirectUri", WipedString(redirect_uri.view())}};
  auto tokens = request_broker_tokens({*http, broker_base.view()}, std::move(grant));
  if (!tokens) return tokens.error();
  return list_and_store_access(ctx, *http, management_base.view(), oauth_access(std::move(*tokens), now));
}

}  // namespace cva
