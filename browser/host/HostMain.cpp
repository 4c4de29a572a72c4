// kovra-native-host: the native messaging host of the Kovra extension.
//
// Chromium starts it with the extension's origin as argument and talks to it
// over stdin/stdout in native messaging frames (MessageFraming.h). The host
// loads libKovraEngine.so and answers each request (NativeRequest.h) through
// the engine's exports. It runs a GLib main loop on the thread that calls the
// exports, because the engine's Qt windows live on that loop; each request is
// handled from an idle source of its own, so that requests arriving while the
// modal intercept dialog waits are answered meanwhile.
//
// stdout carries protocol bytes only: the real stdout is moved to a private
// descriptor at start and fd 1 points at stderr, so that a stray print of
// the engine, of Qt or of a script cannot corrupt the stream.
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineBridge.h"
#include "MessageFraming.h"
#include "NativeRequest.h"

namespace kovra::browser {
namespace {

int g_protocol_fd = -1;
FrameReader g_reader;
bool g_input_closed = false;
int g_pending = 0;

[[noreturn]] void Exit(int code) {
  std::fflush(stderr);
  // The engine keeps its state and windows until the process ends and is
  // not built to be torn down; leave without running destructors.
  _exit(code);
}

void WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(g_protocol_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::fprintf(stderr, "kovra-native-host: the browser closed the connection\n");
      Exit(0);
    }
    done += static_cast<size_t>(n);
  }
}

void Send(const std::string& json) {
  WriteAll(EncodeFrame(json));
}

// Every error goes to the extension and, for whoever reads the browser's
// log, to stderr.
void SendError(std::string_view id_json, const std::string& error) {
  std::fprintf(stderr, "kovra-native-host: %s\n", error.c_str());
  Send(ErrorReply(id_json, error));
}

const char* DecisionText(Decision d) {
  switch (d) {
    case Decision::kAllow:
      return "allow";
    case Decision::kFilter:
      return "filter";
    case Decision::kBlacklist:
      return "blacklist";
  }
  return "filter";
}

std::optional<std::string> Required(const NativeRequest& request, const char* key,
                                    std::string& error) {
  auto value = request.Text(key);
  if (!value) error = std::string("request \"") + request.op + "\" needs the text \"" + key + "\"";
  return value;
}

// The page reply, with a report too long for one message sent ahead in
// parts ({"id", "part": k, "text"}) that the extension joins in order. When
// a script serves the page, a message {"id", "stage": "options", ...} with
// its run options comes before either.
void SendPageReply(const NativeRequest& request, const PageRun& run) {
  ReplyBuilder reply(request.id_json, true);
  if (run.script)
    reply.Text("script", *run.script);
  else
    reply.Null("script");
  reply.Flag("needResult", run.need_result).Flag("newPage", run.new_page);
  if (!run.report) {
    Send(reply.Null("report").Finish());
    return;
  }
  const size_t budget = kMaxOutgoingMessage - 4096 - run.script.value_or("").size() * 3;
  std::vector<std::string_view> pieces = SplitForJson(*run.report, budget);
  for (size_t k = 0; k + 1 < pieces.size(); ++k) {
    Send(ReplyBuilder(request.id_json, true)
             .Number("part", static_cast<long long>(k + 1))
             .Text("text", pieces[k])
             .Finish());
  }
  Send(reply.Number("parts", static_cast<long long>(pieces.size()))
           .Text("report", pieces.back())
           .Finish());
}

void Handle(const std::string& body) {
  NativeRequest request = ParseRequest(body);
  if (!request.error.empty()) return SendError(request.id_json, request.error);
  std::string error;
  if (request.op == "ping") {
    Send(ReplyBuilder(request.id_json, true)
             .Flag("display", DisplayAvailable())
             .Number("pid", static_cast<long long>(getpid()))
             .Finish());
  } else if (request.op == "page") {
    auto url = Required(request, "url", error);
    if (!url) return SendError(request.id_json, error);
    auto run_id = request.Integer("runId", 0, 0xFFFFFFFFLL).value_or(0);
    // The options go ahead of the run, so that the extension can make room
    // for the report while the script works.
    const auto send_options = [&](const PageRun& run) {
      Send(ReplyBuilder(request.id_json, true)
               .Text("stage", "options")
               .Text("script", run.script.value_or(""))
               .Flag("needResult", run.need_result)
               .Flag("newPage", run.new_page)
               .Finish());
    };
    SendPageReply(request, RunPage(*url, static_cast<uint32_t>(run_id), send_options));
  } else if (request.op == "check") {
    auto parent = Required(request, "parent", error);
    auto target = parent ? Required(request, "target", error) : std::nullopt;
    if (!target) return SendError(request.id_json, error);
    NavigationCheck check = CheckNavigation(*parent, *target, request.Flag("ask", true));
    Send(ReplyBuilder(request.id_json, true)
             .Text("decision", DecisionText(check.decision))
             .Flag("asked", check.asked)
             .Flag("found", check.found)
             .Number("scriptId", check.script_id)
             .Finish());
  } else if (request.op == "edit") {
    auto url = Required(request, "url", error);
    if (!url) return SendError(request.id_json, error);
    uint32_t script_id = ScriptIdForPage(*url);
    bool display = DisplayAvailable();
    if (display) EditScripts(*url, script_id);
    Send(ReplyBuilder(request.id_json, true)
             .Number("scriptId", script_id)
             .Flag("display", display)
             .Finish());
  } else if (request.op == "domain") {
    auto url = Required(request, "url", error);
    if (!url) return SendError(request.id_json, error);
    Send(ReplyBuilder(request.id_json, true).Text("domain", MainDomainOf(*url)).Finish());
  } else {
    SendError(request.id_json, "unknown request \"" + request.op + "\"");
  }
}

gboolean OnRequest(gpointer data) {
  auto* body = static_cast<std::string*>(data);
  Handle(*body);
  delete body;
  --g_pending;
  if (g_input_closed && g_pending == 0) Exit(0);
  return G_SOURCE_REMOVE;
}

gboolean OnInput(gint fd, GIOCondition /*condition*/, gpointer /*data*/) {
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    g_input_closed = true;
    if (auto problem = g_reader.Finish()) {
      std::fprintf(stderr, "kovra-native-host: %s\n", problem->c_str());
      Exit(2);
    }
    if (g_pending == 0) Exit(0);
    return G_SOURCE_REMOVE;  // the last request still queued ends the process
  }
  std::vector<FrameEvent> events;
  g_reader.Feed(std::string_view(buffer, static_cast<size_t>(n)), events);
  for (FrameEvent& event : events) {
    if (event.kind == FrameEvent::kOversize) {
      std::string error = "message of " + std::to_string(event.declared_size) +
                          " bytes exceeds the limit of " + std::to_string(kMaxIncomingMessage) +
                          " bytes; skipped";
      SendError("null", error);
      continue;
    }
    ++g_pending;
    g_idle_add_full(G_PRIORITY_DEFAULT, OnRequest, new std::string(std::move(event.body)), nullptr);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace
}  // namespace kovra::browser

int main() {
  using namespace kovra::browser;
  g_protocol_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (g_protocol_fd < 0 || dup2(2, 1) < 0) {
    std::perror("kovra-native-host: cannot set up stdout");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, nullptr);
  g_main_loop_run(loop);
  return 0;
}
