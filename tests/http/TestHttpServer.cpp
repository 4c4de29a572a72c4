#include "http/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kovra::test {
namespace {

// The longest a poll or sleep can run before stop_ is checked again, in milliseconds.
constexpr int kPollSliceMs = 20;
// A connection that stays silent this long is closed; a test that needs
// longer is broken anyway.
constexpr auto kIdleLimit = std::chrono::seconds(10);

// Folds only the ASCII letters A..Z, by adding 32; every other byte, UTF-8 ones included, must
// match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Port 0 lets the kernel pick a free port, and getsockname then reads the chosen one back into
// *port; on failure the socket is closed before throwing.
int BoundLoopbackSocket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  // Lets the port be bound again while an earlier socket on it is still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Waits for the socket to become readable: false when the server stops or
// the connection was silent for too long.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  // The deadline is fixed on entry, so each call may wait up to kIdleLimit, counted afresh for
  // every read.
  const auto deadline = std::chrono::steady_clock::now() + kIdleLimit;
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, kPollSliceMs);
    if (n > 0) return true;
    // EINTR just retries; any other poll error ends the wait as a failure.
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a write to a peer that hung up return an error instead of raising SIGPIPE
    // in the test process.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    // A return of 0 also counts as failure, so the loop cannot spin without progress.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Waits in short slices: false when the server stops first.
bool SleepUnlessStopped(int ms, const std::atomic<bool>& stop) {
  // Returns true once ms have passed, sleeping at most kPollSliceMs at a time so a stop is noticed
  // within one slice.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, std::chrono::milliseconds(kPollSliceMs)));
  }
  return false;
}

// Parses the head (request line and header lines, without the blank line).
bool ParseHead(std::string_view head, TTestRequest& r) {
  // For "GET /a?b HTTP/1.1" the two spaces give method "GET", target "/a?b" and version
  // "HTTP/1.1"; the version is everything after the second space, and a line with fewer than two
  // spaces is rejected.
  size_t eol = head.find("\r\n");
  const std::string_view line = head.substr(0, eol);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return false;
  r.method = line.substr(0, sp1);
  r.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  r.version = line.substr(sp2 + 1);
  // eol marks the line break before each header line; a head with only a request line leaves eol
  // at npos and skips the loop.
  while (eol != std::string_view::npos) {
    const size_t start = eol + 2;
    eol = head.find("\r\n", start);
    const std::string_view h =
        head.substr(start, eol == std::string_view::npos ? eol : eol - start);
    const size_t colon = h.find(':');
    // A line without a colon is skipped rather than failing the request.
    if (colon == std::string_view::npos) continue;
    // Only leading blanks are cut from the value; names keep their case, and duplicates are all
    // kept in arrival order.
    std::string_view value = h.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    r.headers.emplace_back(std::string(h.substr(0, colon)), std::string(value));
  }
  return true;
}

}  // namespace

// Returns the first match, or an empty string when the header is absent.
std::string TTestRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (SameIgnoringCase(n, name)) return v;
  }
  return {};
}

// Counts every header of that name, case ignored, so a test can detect a duplicated header.
int TTestRequest::HeaderCount(std::string_view name) const {
  int count = 0;
  for (const auto& h : headers) count += SameIgnoringCase(h.first, name) ? 1 : 0;
  return count;
}

TTestHttpServer::TTestHttpServer(THandler handler) : handler_(std::move(handler)) {
  listen_fd_ = BoundLoopbackSocket(&port_);
  // Up to 64 connections may wait to be accepted.
  if (listen(listen_fd_, 64) != 0) {
    close(listen_fd_);
    throw std::runtime_error("listen failed");
  }
  // Started last, after listen_fd_ and port_ are set, because the thread reads both.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer() {
  // Every poll loop sees this within about one slice and returns.
  stop_ = true;
  acceptor_.join();
  // No new workers after the acceptor ended.
  for (std::thread& t : workers_) t.join();
  // Closed only after no thread can still be polling it.
  close(listen_fd_);
}

std::string TTestHttpServer::Url(std::string_view path) const {
  // The literal address is the one the socket is bound to.
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<TTestRequest> TTestHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  // Hands back a copy made under the lock, so the caller can keep it while workers append.
  return requests_;
}

void TTestHttpServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // A timeout or poll error just loops back and rechecks stop_.
    if (poll(&p, 1, kPollSliceMs) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted at accept, before any bytes are read, so a connection that sends nothing still
    // counts.
    ++connections_;
    // workers_ is changed only on this thread, and the destructor joins the workers after this
    // thread has ended.
    workers_.emplace_back([this, fd] {
      Serve(fd);
      close(fd);
    });
  }
}

void TTestHttpServer::Serve(int fd) {
  sockaddr_in peer{};
  socklen_t peer_len = sizeof peer;
  // The peer's port is copied into client_port on every request of this connection.
  getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len);
  std::string buffer;
  // Each recv appends at most this many bytes to buffer.
  char chunk[65536];
  auto read_more = [&] {
    if (!WaitReadable(fd, stop_)) return false;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  };

  for (;;) {
    size_t head_end;
    // The first-byte check runs only while the head is incomplete; an empty buffer just reads
    // more.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      // Anything that does not start like a request line (a TLS hello, for
      // one) gets a plain 400, as real servers answer it.
      if (!buffer.empty() && !(buffer[0] >= 'A' && buffer[0] <= 'Z')) {
        SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
      }
      // Peer close, idle timeout or stop ends the connection without an answer.
      if (!read_more()) return;
    }
    TTestRequest request;
    request.client_port = ntohs(peer.sin_port);
    // A malformed request line drops the connection without a response.
    if (!ParseHead(std::string_view(buffer).substr(0, head_end), request)) return;
    // strtoul gives 0 for a missing or non-numeric Content-Length, so such a request has an empty
    // body.
    const size_t length = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
    // Removes the head and its 4-byte blank-line end; bytes past this body stay in buffer as the
    // start of the next request.
    buffer.erase(0, head_end + 4);
    while (buffer.size() < length) {
      if (!read_more()) return;
    }
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so a request whose response hangs still appears in
      // Requests().
      requests_.push_back(request);
    }

    const TTestResponse response = handler_(request);
    // read_more discards incoming bytes until the peer closes, stays silent for kIdleLimit, or the
    // server stops.
    if (response.hang) {
      // Holds the connection until the client gives up or the server stops.
      while (read_more()) {
      }
      return;
    }
    // "HTTP/1.0" or a "Connection: Close" header both end the connection after this response.
    const bool close_after =
        request.version != "HTTP/1.1" || SameIgnoringCase(request.Header("Connection"), "close");
    std::string out =
        "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const std::string& h : response.headers) out += h + "\r\n";
    // Content-Length comes after the handler's headers and always gives the full body size, also
    // for HEAD.
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    if (close_after) out += "Connection: close\r\n";
    out += "\r\n";
    if (response.drip_ms > 0) {
      // The head goes out first, then one body byte after each drip_ms pause; a stop or failed
      // send ends the connection.
      if (!SendAll(fd, out)) return;
      for (const char byte : response.body) {
        if (!SleepUnlessStopped(response.drip_ms, stop_) || !SendAll(fd, {&byte, 1})) return;
      }
      if (close_after) return;
      // A keep-alive connection moves on to the next request once the last byte is out.
      continue;
    }
    // For HEAD only the head is sent, while Content-Length still names the body's size.
    if (request.method != "HEAD") out += response.body;
    if (!SendAll(fd, out) || close_after) return;
  }
}

int ClosedPort() {
  // Binds, reads the port and closes at once, so nothing listens on the returned port.
  int port = 0;
  close(BoundLoopbackSocket(&port));
  return port;
}

}  // namespace kovra::test
