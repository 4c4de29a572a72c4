// The kovra command's HTTP client, built as a module of its own (see
// LazyHttpClient.h): the one place where the command meets libcurl.
//
// Nothing throws across the module's boundary: the command may carry a C++
// runtime of its own (KOVRA_STATIC_CXX_RUNTIME), and an exception must be
// thrown and caught by the same one. A failure inside a request becomes the
// request's error instead.
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http/CurlHttpClient.h"

namespace {

class TGuardedHttpClient final : public kovra::THttpClient {
 public:
  explicit TGuardedHttpClient(std::unique_ptr<kovra::THttpClient> inner)
      : inner_(std::move(inner)) {
    inner_->SetStopCheck([this] { return StopRequested(); });
  }

  kovra::THttpResult Get(const std::string& url, const kovra::THttpSettings& settings) override {
    return Guarded([&] { return inner_->Get(url, settings); });
  }
  kovra::THttpResult Post(const std::string& url, const std::vector<std::string>& lines,
                          const kovra::THttpSettings& settings) override {
    return Guarded([&] { return inner_->Post(url, lines, settings); });
  }

 private:
  template <class Request>
  static kovra::THttpResult Guarded(Request request) noexcept {
    try {
      return request();
    } catch (const std::exception& e) {
      return Failure(e.what());
    } catch (...) {
      return Failure("unknown error");
    }
  }
  static kovra::THttpResult Failure(const char* what) noexcept {
    kovra::THttpResult result;
    try {
      result.error = std::string("the HTTP client failed: ") + what;
    } catch (...) {  // no memory even for the reason: the request still fails
    }
    return result;
  }

  std::unique_ptr<kovra::THttpClient> inner_;
};

}  // namespace

// A new client, owned by the caller (which deletes it through THttpClient),
// or null when not even that could be made.
extern "C" __attribute__((visibility("default"))) kovra::THttpClient*
KovraNewHttpClient() noexcept {
  try {
    return new TGuardedHttpClient(kovra::MakeCurlHttpClient());
  } catch (...) {
    return nullptr;
  }
}
