// The kovra command's HTTP client, built as a module of its own (see
// LazyHttpClient.h): the one place where the command meets libcurl.
#include "http/CurlHttpClient.h"

// A new client, owned by the caller (which deletes it through THttpClient).
extern "C" __attribute__((visibility("default"))) kovra::THttpClient* KovraNewHttpClient() {
  return kovra::MakeCurlHttpClient().release();
}
