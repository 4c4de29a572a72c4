// The HTTP client of the kovra command, loaded at the first request.
//
// libcurl brings some thirty libraries (TLS, Kerberos, LDAP, ...) whose
// loading alone costs each process about 6 MB of memory, while most runs
// make no request at all. So the client lives in a module beside the
// command, kovra-http.so, which is loaded only when a script first asks
// for a client.
#pragma once

#include <memory>

#include "platform/HttpClient.h"

namespace kovra::cli {

// Fits THttpClientFactory. When the module cannot be loaded, the client it
// returns fails every request, saying why.
std::unique_ptr<THttpClient> MakeLazyHttpClient();

}  // namespace kovra::cli
