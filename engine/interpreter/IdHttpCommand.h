// The idhttp command: GET and form POST requests from scripts, and reading
// and setting the run's HTTP client settings. The settings live here for the
// whole run; requests go through the HttpClient port, whose client is made
// at the first request.
#pragma once

#include <memory>
#include <string>

#include "interpreter/Builtins.h"
#include "interpreter/Interpreter.h"
#include "platform/HttpClient.h"

namespace kovra {

class TIdHttp {
 public:
  explicit TIdHttp(THttpClientFactory factory) : factory_(factory) {}
  // Requests also end when the run's front end asks the run to stop.
  explicit TIdHttp(const TRunEnvironment& env)
      : factory_(env.http_factory), stop_(env.stop), stop_probe_(env.stop_probe) {}

  // Carries out one idhttp call on its argument list (entry 3 receives a
  // body or a setting). False with `error` set when a request failed, or
  // the stopped-run text when a stop request ended it.
  bool Execute(TArgList& args, std::u16string& error);

  const THttpSettings& Settings() const { return settings_; }

 private:
  bool Request(bool post, TArgList& args, std::u16string& error);

  THttpClientFactory factory_;
  const std::atomic<bool>* stop_ = nullptr;
  int32_t (*stop_probe_)() = nullptr;
  std::unique_ptr<THttpClient> client_;
  THttpSettings settings_;
};

}  // namespace kovra
