/*
 * Gives the command an HTTP client from kovra-http.so, which is opened with dlopen on the first
 * call to MakeLazyHttpClient and stays open for the process. Module() looks up the library's
 * KovraNewHttpClient factory once and keeps either that function or the reason it is missing.
 * MakeLazyHttpClient then asks the factory for a new client on each call. When the library, its
 * symbol or the client cannot be had, the caller gets a TUnavailableHttpClient, whose Get and Post
 * return that reason as the error, so callers never get a null client.
 */
#include "LazyHttpClient.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kovra::cli {
namespace {

constexpr const char* kModuleName = "kovra-http.so";

using TNewClient = THttpClient* (*)() noexcept;

class TUnavailableHttpClient final : public THttpClient {
 public:
  explicit TUnavailableHttpClient(std::string reason) : reason_(std::move(reason)) {}
  THttpResult Get(const std::string&, const THttpSettings&) override { return Failure(); }
  THttpResult Post(const std::string&, const std::vector<std::string>&,
                   const THttpSettings&) override {
    return Failure();
  }

 private:
  THttpResult Failure() const {
    THttpResult result;
    result.error = reason_;
    return result;
  }
  std::string reason_;
};

struct TModule {
  TNewClient new_client = nullptr;
  std::string problem;  // why there is no new_client
};

// Loads the module from the command's own folder, once; it stays loaded.
const TModule& Module() {
  // A function-local static is initialized once even when first calls race, so the library is
  // opened at most once; a failure is kept too, and later calls do not retry.
  static const TModule module = [] {
    TModule m;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // When /proc/self/exe cannot be read, the path is the bare module name with no slash, so
    // dlopen searches the usual library path for it instead of the command's folder.
    const std::string path = (error ? std::filesystem::path() : self.parent_path()) / kModuleName;
    // RTLD_NOW binds every symbol at load, so a missing dependency fails here with dlerror's
    // reason rather than inside a later request; RTLD_LOCAL keeps the module's symbols out of the
    // lookup for libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      m.problem = std::string("cannot load the HTTP client: ") + dlerror();
      return m;
    }
    m.new_client = reinterpret_cast<TNewClient>(dlsym(handle, "KovraNewHttpClient"));
    if (m.new_client == nullptr) m.problem = "cannot load the HTTP client: " + path;
    return m;
  }();
  return module;
}

}  // namespace

std::unique_ptr<THttpClient> MakeLazyHttpClient() {
  const TModule& module = Module();
  if (module.new_client == nullptr) return std::make_unique<TUnavailableHttpClient>(module.problem);
  std::unique_ptr<THttpClient> client(module.new_client());
  if (client == nullptr)
    return std::make_unique<TUnavailableHttpClient>("cannot make the HTTP client");
  return client;
}

}  // namespace kovra::cli
