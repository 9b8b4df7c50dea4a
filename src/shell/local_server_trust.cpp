/*
 * Reads the certificate named by a start flag and lets a web context accept it for one host. The
 * steps run in the order of the functions, each feeding the next.
 */
#include "shell/local_server_trust.h"

#include "core/start_flag.h"

namespace cva {

Expected<std::optional<std::string>, std::string> local_server_certificate_file(
    const std::vector<std::string>& args) {
  return single_flag_value(args, kTrustLocalServerFlag, "the certificate file");
}

Expected<GObjectRef<GTlsCertificate>, std::string> read_local_server_certificate(const std::string& file) {
  GError* error = nullptr;
  auto certificate =
      GObjectRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file.c_str(), &error));
  if (!certificate) {
    // The text is copied out of the GError before g_clear_error frees it.
    std::string reason = "cannot read the local server's certificate " + file + ": " +
                         (error ? error->message : "no certificate in the file");
    g_clear_error(&error);
    return Unexpected{std::move(reason)};
  }
  return certificate;
}

void trust_local_server(WebKitWebContext* context, GTlsCertificate* certificate) {
  // Adds an exception for this host and certificate pair; normal verification stays on for other
  // hosts.
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, kLocalServerHost);
}

}  // namespace cva
