#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "os/glib_handles.h"

namespace cva {

// Lets the window reach one server on this machine over HTTPS: the certificate in the named file, presented
// by 127.0.0.1 and by no other host. For trying the application against the local stand-in of a company
// server; without the flag the web view trusts no certificate beyond the system's.
inline constexpr char kTrustLocalServerFlag[] = "--trust-local-server=";
inline constexpr char kLocalServerHost[] = "127.0.0.1";

// The certificate file the flag names, or nothing without the flag. An empty or a repeated flag is refused.
Expected<std::optional<std::string>, std::string> local_server_certificate_file(
    const std::vector<std::string>& args);

// The first certificate in a PEM file.
Expected<GObjectRef<GTlsCertificate>, std::string> read_local_server_certificate(const std::string& file);

// Lets the context accept exactly this certificate, and only from the local server's host.
void trust_local_server(WebKitWebContext* context, GTlsCertificate* certificate);

}  // namespace cva
