// The curl client against a real server on 127.0.0.1: requests and bodies as
// they travel, every setting as the server receives it, each kind of failure,
// charset decoding, and whole script runs through idhttp.
#include "http/CurlHttpClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/TestHttpServer.h"
#include "interpreter/Interpreter.h"
#include "interpreter/ScriptRun.h"
#include "platform/CodePage.h"
#include "textlib/TextPrimitives.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using test::TTestHttpServer;
using test::TTestRequest;
using test::TTestResponse;

constexpr char kGbkChinese[] = "\xd6\xd0\xce\xc4";  // 中文 in code page 936
constexpr char kGzipHello[] =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x00\x00\x19"
    "\x6a\xd2\xdf\x0a\x00\x00\x00";  // "hello gzip"

TTestResponse Text(std::string body, std::string content_type = "text/plain") {
  TTestResponse r;
  r.body = std::move(body);
  if (!content_type.empty()) r.headers.push_back("Content-Type: " + content_type);
  return r;
}

// The routes every test server serves.
TTestResponse Route(const TTestRequest& q) {
  // Each route matches the request target alone, and only "/form"-style POSTs fall through to the
  // echo near the end, because fixed paths such as "/hello" are checked first even for a POST.
  const std::string& t = q.target;
  if (t == "/hello") return Text("hello");
  if (t.starts_with("/redirect/")) {
    // Skips the ten characters of "/redirect/"; each hop answers 302 pointing at N-1, so
    // "/redirect/3" needs three redirects before it answers "landed" with status 200.
    const int n = std::stoi(t.substr(10));
    if (n == 0) return Text("landed");
    TTestResponse r = Text("moved");
    r.status = 302;
    r.reason = "Found";
    r.headers.push_back("Location: /redirect/" + std::to_string(n - 1));
    return r;
  }
  if (t.starts_with("/setcookie/")) {
    TTestResponse r = Text("set");
    // Sets the text after "/setcookie/" as a cookie for the whole site, e.g. "/setcookie/k=v" sets
    // k=v.
    r.headers.push_back("Set-Cookie: " + t.substr(11) + "; Path=/");
    return r;
  }
  if (t == "/status/404") {
    TTestResponse r = Text("missing");
    r.status = 404;
    r.reason = "Not Found";
    return r;
  }
  if (t == "/status/500") {
    TTestResponse r = Text("broken");
    r.status = 500;
    r.reason = "Internal Server Error";
    return r;
  }
  if (t.starts_with("/fatredirect/")) {
    // Redirects whose headers are large: the chain outgrows curl's header
    // limit long before the redirect count.
    TTestResponse r = Text("moved");
    r.status = 302;
    // The Location names the same target, so the chain never ends, and every hop adds about 4000
    // bytes of headers.
    r.headers.push_back("Location: " + t);
    r.headers.push_back("X-Padding: " + std::string(4000, 'p'));
    return r;
  }
  if (t.starts_with("/drip/")) {
    // One byte every 1000 ms (or the milliseconds after "/drip/N/").
    TTestResponse r = Text(std::string(std::stoi(t.substr(6)), 'd'));
    const size_t slash = t.find('/', 6);
    r.drip_ms = slash == std::string::npos ? 1000 : std::stoi(t.substr(slash + 1));
    return r;
  }
  if (t == "/hang") {
    // The server accepts the request and never answers, so only the client's read timeout can end
    // it.
    TTestResponse r;
    r.hang = true;
    return r;
  }
  if (t == "/gzip") {
    // The gzip bytes contain zeros, so the length comes from sizeof minus the terminator rather
    // than from the first NUL.
    TTestResponse r = Text(std::string(kGzipHello, sizeof kGzipHello - 1));
    r.headers.push_back("Content-Encoding: gzip");
    return r;
  }
  if (t == "/gbk") return Text(kGbkChinese, "text/html; charset=GBK");
  if (t == "/utf8") return Text("\xe4\xb8\xad\xe6\x96\x87", "text/html; charset=utf-8");
  // Any POST that reached this point echoes its body after "posted:", which lets the form tests
  // compare exactly what arrived.
  if (q.method == "POST") return Text("posted:" + q.body);
  return Text("path " + t);
}

// Each test gets a fresh server serving Route, a fresh curl client and default settings; members
// are destroyed in reverse order, so the client goes before the server it talks to.
class CurlClient : public ::testing::Test {
 protected:
  TTestHttpServer server_{Route};
  std::unique_ptr<THttpClient> client_ = MakeCurlHttpClient();
  THttpSettings settings_;

  THttpResult Get(const std::string& path) { return client_->Get(server_.Url(path), settings_); }
  // An empty request comes back when the server saw none, so a header check then fails instead of
  // reading past the end.
  TTestRequest LastRequest() const {
    const std::vector<TTestRequest> all = server_.Requests();
    return all.empty() ? TTestRequest{} : all.back();
  }
};

TEST_F(CurlClient, GetsOverOneKeptAliveConnectionWithTheDefaultHeaders) {
  for (int i = 0; i < 3; ++i) {
    const THttpResult r = Get("/hello");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, u"hello");
  }
  // Three requests over one connection show that the client keeps the connection alive between
  // calls.
  EXPECT_EQ(server_.Connections(), 1);
  const TTestRequest q = LastRequest();
  EXPECT_EQ(q.method + " " + q.target + " " + q.version, "GET /hello HTTP/1.1");
  // Compared with whatever the default settings hold, so this check follows any change to that
  // default.
  EXPECT_EQ(q.Header("User-Agent"), THttpSettings{}.user_agent);
  EXPECT_EQ(q.Header("Accept"), "text/html, */*");
  EXPECT_EQ(q.HeaderCount("Cookie") + q.HeaderCount("Authorization") + q.HeaderCount("Referer"), 0);
}

TEST_F(CurlClient, PostSendsTheLinesAsAForm) {
  const std::string gbk_value = std::string("q=") + "\xd6\xd0" + " " + "\xce\xc4";
  const struct {
    std::vector<std::string> lines;
    bool encode;
    std::string content_type;
    std::string body;
    std::string received_type;
  } cases[] = {
      {{"a=1", "b=2"}, true, "", "a=1&b=2", "application/x-www-form-urlencoded"},
      {{gbk_value, "x=a&b=c", "plain"},
       true,
       "",
       "q=%D6%D0+%CE%C4&x=a%26b%3Dc&plain",
       "application/x-www-form-urlencoded"},
      {{gbk_value, "x=a&b"}, false, "", gbk_value + "&x=a&b", "application/x-www-form-urlencoded"},
      {{}, true, "", "", "application/x-www-form-urlencoded"},
      {{"{\"k\":1}"}, false, "application/json", "{\"k\":1}", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    settings_.force_encode_params = c.encode;
    settings_.content_type = c.content_type;
    const THttpResult r = client_->Post(server_.Url("/form"), c.lines, settings_);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, ToWide("posted:" + c.body));
    const TTestRequest q = LastRequest();
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.body, c.body);
    EXPECT_EQ(q.Header("Content-Type"), c.received_type);
  }
  // A GET after a POST is a GET again, on the same connection.
  EXPECT_EQ(Get("/hello").body, u"hello");
  EXPECT_EQ(LastRequest().method, "GET");
  EXPECT_EQ(server_.Connections(), 1);
}

TEST_F(CurlClient, LargePostBodyIsSentAtOnce) {
  // No "Expect: 100-continue" wait: the server here never sends a 100.
  const std::vector<std::string> lines(20, "field=" + std::string(60000, 'v'));
  const THttpResult r = client_->Post(server_.Url("/form"), lines, settings_);
  ASSERT_TRUE(r.ok) << r.error;
  // Twenty lines of "field=" plus 60000 bytes are 60006 bytes each, joined by 19 '&': 1200139
  // bytes in all.
  EXPECT_EQ(LastRequest().body.size(), 20u * 60006 + 19);
  EXPECT_EQ(LastRequest().HeaderCount("Expect"), 0);
}

TEST_F(CurlClient, RedirectsFollowTheSettings) {
  const struct {
    bool follow;
    int32_t maximum;
    bool ok;
    std::u16string body;
    std::string error;
  } cases[] = {
      {true, 15, true, u"landed", ""},
      {true, 3, true, u"landed", ""},
      {true, 2, false, u"", "redirect limit reached (2 redirects followed, limit 2)"},
      {true, -1, false, u"", "redirect limit reached (0 redirects followed, limit 0)"},
      {false, 15, true, u"moved", ""},  // the redirect itself is the answer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.follow << " " << c.maximum);
    settings_.handle_redirects = c.follow;
    settings_.redirect_maximum = c.maximum;
    const THttpResult r = Get("/redirect/3");
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.error, c.error);
  }
}

// However large the maximum, a long chain ends naming the redirect limit,
// also when the chain's headers pass curl's limit before its length does.
TEST_F(CurlClient, LongRedirectChainsEndAtTheRedirectLimit) {
  // The error shows the maximum held to 1000; "/redirect/1000" needs exactly that many hops and
  // still lands.
  settings_.redirect_maximum = 1000000;
  THttpResult r = Get("/redirect/5000");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "redirect limit reached (1000 redirects followed, limit 1000)");
  // Here the growing headers stop curl before the count does, yet the error is still worded as the
  // redirect limit.
  r = Get("/fatredirect/x");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.starts_with("redirect limit reached (")) << r.error;
  EXPECT_TRUE(r.error.ends_with(" redirects followed, limit 1000)")) << r.error;
  EXPECT_EQ(Get("/redirect/1000").body, u"landed");
}

// A stop request ends a request that the server feeds one byte a second;
// without one, the same kind of request completes.
TEST_F(CurlClient, StopCheckEndsASlowTransfer) {
  std::atomic<int> asked{0};
  // The comma expression counts each call and always answers false, so the check runs without ever
  // stopping; three bytes 30 ms apart finish quickly.
  client_->SetStopCheck([&] { return ++asked, false; });
  THttpResult r = Get("/drip/3/30");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, u"ddd");
  EXPECT_GT(asked.load(), 0);

  // Six hundred bytes a second apart would take 600 s, so only the stop check, true after 300 ms,
  // can end this request.
  settings_.read_timeout_ms = 0;  // nothing else would end it for 600 s
  const auto start = std::chrono::steady_clock::now();
  client_->SetStopCheck([&] { return std::chrono::steady_clock::now() - start > 300ms; });
  r = Get("/drip/600");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.error, "stopped");
  EXPECT_TRUE(r.body.empty());
  EXPECT_LT(took, 5s);
  // An empty stop check removes the earlier one, so later requests run to the end again.
  client_->SetStopCheck({});
  EXPECT_EQ(Get("/hello").body, u"hello");
}

TEST_F(CurlClient, CookiesLiveInOneClientAndCanBeSwitchedOff) {
  ASSERT_TRUE(Get("/setcookie/k=v").ok);
  Get("/hello");
  EXPECT_EQ(LastRequest().Header("Cookie"), "k=v");

  // A second client has its own cookie store and sends nothing it did not receive.
  std::unique_ptr<THttpClient> other = MakeCurlHttpClient();
  other->Get(server_.Url("/hello"), settings_);
  EXPECT_EQ(LastRequest().HeaderCount("Cookie"), 0);

  // Switched off: none sent, none taken; the earlier ones come back.
  settings_.allow_cookies = false;
  Get("/hello");
  EXPECT_EQ(LastRequest().HeaderCount("Cookie"), 0);
  // With cookies off this cookie is neither stored nor sent, so after they are switched back on
  // only k=v returns.
  Get("/setcookie/k2=v2");
  settings_.allow_cookies = true;
  Get("/hello");
  EXPECT_EQ(LastRequest().Header("Cookie"), "k=v");

  // A client that never allowed cookies keeps none.
  settings_.allow_cookies = false;
  // A client created and used only with cookies off keeps no cookies, even from a Set-Cookie it
  // received.
  std::unique_ptr<THttpClient> plain = MakeCurlHttpClient();
  plain->Get(server_.Url("/setcookie/p=1"), settings_);
  plain->Get(server_.Url("/hello"), settings_);
  EXPECT_EQ(LastRequest().HeaderCount("Cookie"), 0);
}

TEST_F(CurlClient, HeadersReachTheServerAsSet) {
  // Lines split on CRLF or a bare LF, values are trimmed, a line without a colon is dropped, and
  // "X-Empty:" goes out with an empty value; the custom Referer wins over the referer setting.
  settings_.custom_headers =
      "X-One: 1\r\nX-Two:  two words \n\r\nno colon line\r\nReferer: from-custom\r\nX-Empty:";
  settings_.referer = "from-setting";
  // An empty accept setting removes the Accept header entirely rather than sending it empty.
  settings_.accept = "";
  settings_.accept_charset = "gbk";
  settings_.accept_language = "zh-CN";
  settings_.request_host = "example.test";
  settings_.from = "bot@example.test";
  settings_.proxy_connection = "keep-alive";
  settings_.pragma = "no-cache";
  settings_.content_type = "text/x-kovra";
  // The user agent is cut at its line break, so the text after it never becomes a separate header.
  settings_.user_agent = "Bot/1\r\nX-Injected: 1";
  settings_.username = "user";
  settings_.password = "pass";
  ASSERT_TRUE(Get("/hello").ok);
  const TTestRequest q = LastRequest();
  const struct {
    const char* name;
    const char* value;
  } expected[] = {
      {"X-One", "1"},
      {"X-Two", "two words"},
      {"X-Empty", ""},
      {"Referer", "from-custom"},
      {"Accept-Charset", "gbk"},
      {"Accept-Language", "zh-CN"},
      {"Host", "example.test"},
      {"From", "bot@example.test"},
      {"Proxy-Connection", "keep-alive"},
      {"Pragma", "no-cache"},
      {"Content-Type", "text/x-kovra"},
      {"User-Agent", "Bot/1"},
      {"Authorization", "Basic dXNlcjpwYXNz"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(q.HeaderCount(e.name), 1);
    EXPECT_EQ(q.Header(e.name), e.value);
  }
  EXPECT_EQ(q.HeaderCount("Accept"), 0);
  EXPECT_EQ(q.HeaderCount("X-Injected"), 0);
  // Without an accept_encoding setting no Accept-Encoding header is sent.
  EXPECT_EQ(q.HeaderCount("Accept-Encoding"), 0);

  // An empty user agent sends none.
  settings_ = THttpSettings{};
  settings_.user_agent = "";
  Get("/hello");
  EXPECT_EQ(LastRequest().HeaderCount("User-Agent"), 0);
}

TEST_F(CurlClient, AcceptEncodingIsSentAndDecoded) {
  // The setting is sent as the header, and the gzip body comes back already decompressed.
  settings_.accept_encoding = "gzip";
  const THttpResult r = Get("/gzip");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.body, u"hello gzip");
  EXPECT_EQ(LastRequest().Header("Accept-Encoding"), "gzip");
}

TEST_F(CurlClient, ProtocolVersionOnTheWire) {
  settings_.http_1_1 = false;
  ASSERT_TRUE(Get("/hello").ok);
  EXPECT_EQ(LastRequest().version, "HTTP/1.0");
  settings_.http_1_1 = true;
  ASSERT_TRUE(Get("/hello").ok);
  EXPECT_EQ(LastRequest().version, "HTTP/1.1");
}

TEST_F(CurlClient, BindsTheLocalAddressAndPortRange) {
  // Each process gets a ten-port range picked from its pid, e.g. pid 4321 gives 321 and ports
  // 43210 to 43219, so test processes running at once rarely pick the same ports.
  const int base = 40000 + static_cast<int>(getpid() % 2000) * 10;
  settings_.bound_ip = "127.0.0.1";
  settings_.bound_port_min = base;
  settings_.bound_port_max = base + 9;
  const THttpResult r = Get("/hello");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_GE(LastRequest().client_port, base);
  EXPECT_LE(LastRequest().client_port, base + 9);
}

TEST_F(CurlClient, FailuresSayWhy) {
  // An https URL pointed at the plain-http server makes the TLS handshake fail.
  const std::string https_here = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/";
  const struct {
    std::string url;
    std::string error_start;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/", "connection refused ("},
      {"http://kovra-test.invalid/", "unknown host (Could not resolve host: kovra-test.invalid)"},
      {server_.Url("/hang"), "timed out (Operation timed out after "},
      {server_.Url("/status/404"), "HTTP 404 Not Found"},
      {server_.Url("/status/500"), "HTTP 500 Internal Server Error"},
      {https_here, "TLS error ("},
      {"ftp://127.0.0.1/", "not an http or https URL ("},
  };
  // A 300 ms read timeout ends the "/hang" case quickly; the other cases fail before they get that
  // far.
  settings_.read_timeout_ms = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const THttpResult r = client_->Get(c.url, settings_);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
    EXPECT_TRUE(r.error.starts_with(c.error_start)) << r.error;
  }
  // The client is still good after its failures.
  EXPECT_EQ(Get("/hello").body, u"hello");
}

TEST_F(CurlClient, BodiesAreDecodedByTheirCharset) {
  const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";  // 中文
  const std::string gbk = kGbkChinese;
  const struct {
    std::string content_type;
    std::string body;
    std::u16string expected;
  } cases[] = {
      {"text/html; charset=utf-8", utf8, u"中文"},
      {"text/html;charset=\"UTF-8\"", utf8, u"中文"},
      {"text/html; charset=gbk", gbk, u"中文"},
      {"text/html; charset=GB2312", gbk, u"中文"},
      {"text/plain; charset=windows-1252", "caf\xe9", u"café"},
      {"text/plain; charset=iso-8859-1", "\x93q\x94", u"\u201cq\u201d"},
      {"text/html", gbk, ToWide(gbk)},
      {"", gbk, ToWide(gbk)},
      {"text/html; charset=no-such-charset", gbk, ToWide(gbk)},
      {"text/html", "<html><head><meta charset=\"utf-8\">" + utf8,
       u"<html><head><meta charset=\"utf-8\">中文"},
      {"text/html", "<META http-equiv=Content-Type content='text/html; charset=gb2312'>" + gbk,
       u"<META http-equiv=Content-Type content='text/html; charset=gb2312'>中文"},
      {"text/plain", "<meta charset=utf-8>" + utf8, ToWide("<meta charset=utf-8>" + utf8)},
      {"text/html; charset=gbk", "\xef\xbb\xbf" + utf8, u"中文"},  // a BOM wins
      // Twin pairs (NEC and IBM rows of windows-31j, Big5's F9F9) read as
      // their characters, though the engine's own code page would keep them
      // as bytes.
      {"text/html; charset=windows-31j", "\x81\xe0\x87\x90\xee\xef\xfa\x40", u"≒≒ⅰⅰ"},
      {"text/html; charset=big5", "\xa2\xa4\xf9\xf9", u"══"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content_type + " | " + c.body);
    // Each case gets its own server, which returns that body and content type for any path.
    TTestHttpServer server([&](const TTestRequest&) { return Text(c.body, c.content_type); });
    const THttpResult r = client_->Get(server.Url("/"), settings_);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, c.expected);
  }
}

TEST_F(CurlClient, UrlBytesOutsideAsciiArePercentEncoded) {
  // Bytes outside ASCII and the space become uppercase percent escapes, while ASCII characters
  // such as "/", "?" and "=" stay as they are.
  ASSERT_TRUE(client_->Get(server_.Url("/s?q=") + kGbkChinese + " x", settings_).ok);
  EXPECT_EQ(LastRequest().target, "/s?q=%D6%D0%CE%C4%20x");
}

// Whole script runs with the curl client behind idhttp.
class CurlScript : public CurlClient {
 protected:
  // Gives the run a factory for curl clients, so the script's idhttp requests go through the
  // client tested above.
  TRunEnvironment Env() const {
    TRunEnvironment env;
    env.http_factory = MakeCurlHttpClient;
    return env;
  }
  std::u16string Url(const std::string& path) const { return ToWide(server_.Url(path)); }
};

TEST_F(CurlScript, GetAndPostFillTheVariable) {
  const struct {
    std::u16string script;
    std::u16string expected;
  } cases[] = {
      {u"[script]idHttp('Get', '" + Url("/gbk") + u"', result);[/script]", u"中文"},
      {u"var u:string; endvar [script]u := '" + Url("/utf8") +
           u"';idHttp( 'Get' , u , result );[/script]",
       u"中文"},
      {u"[script]idHttp( 'Post' , '" + Url("/form") + u"' , result , 'a=1' + 'b=中 文' );[/script]",
       u"posted:a=1&b=%D6%D0+%CE%C4"},
      {u"[script]idHttp('set', 'httpoptions', ''); idHttp( 'Post' , '" + Url("/form") +
           u"' , result , 'a=1' + 'b=x y' );[/script]",
       u"posted:a=1&b=x y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.script));
    const TRunOutcome out = RunScriptText(c.script, u"input", Env());
    EXPECT_FALSE(out.failed) << EncodeUtf8(out.text);
    EXPECT_EQ(out.text, c.expected);
  }
}

TEST_F(CurlScript, SettingsPersistAcrossTheRunsRequests) {
  // The user agent and protocol set through idHttp('set', ...) hold for every later request in the
  // run, and the cookie from the first request goes out with the second.
  const TRunOutcome out = RunScriptText(
      u"var s:string; endvar [script]idHttp('set', 'request.useragent', 'Script/1');"
      u"idHttp('set', 'protocolversion', 'pv1_0');"
      u"idHttp('Get', '" +
          Url("/setcookie/c=1") +
          u"', s);"
          u"idHttp('Get', '" +
          Url("/hello") + u"', result);[/script]",
      u"", Env());
  EXPECT_EQ(out.text, u"hello");
  const TTestRequest q = LastRequest();
  EXPECT_EQ(q.Header("User-Agent"), "Script/1");
  EXPECT_EQ(q.version, "HTTP/1.0");
  EXPECT_EQ(q.Header("Cookie"), "c=1");
}

TEST_F(CurlScript, AFailedRequestEndsTheRunNamingTheUrl) {
  const std::u16string bad = Url("/status/404");
  const std::u16string body = u"s := 'kept';\r\nidHttp('Get', '" + Url("/hello") +
                              u"', result);\r\nidHttp('Get', '" + bad +
                              u"', result);\r\ns := 'changed';";
  const std::u16string names[] = {u"s"};
  TParsers parsers({}, names, u"", Env());
  const std::u16string text = parsers.Run(body);
  // The position is the one-based offset of the failing statement in the body, found here with
  // body.find plus one.
  EXPECT_EQ(text, u"idHttp 请求失败：" + bad + u"：HTTP 404 Not Found\r\n语句开始位置：" +
                      IntToText(static_cast<int32_t>(body.find(u"idHttp('Get', '" + bad)) + 1));
  // The statement after the failure never runs, so s keeps "kept", and result keeps the earlier
  // successful answer.
  EXPECT_EQ(parsers.StrValue(parsers.FindStrVar(u"s")), u"kept");
  EXPECT_EQ(parsers.StrValue(parsers.FindStrVar(u"result")), u"hello");
}

// A global, because the probe is a plain function with no captured state.
std::atomic<bool> g_probe_stop{false};
int32_t ProbeStop() {
  return g_probe_stop ? 1 : 0;
}

// The kovra command stops through the run's flag, KovraEdit through the
// host's probe: either ends a run waiting in idhttp with the stopped-run
// text at the idhttp statement, leaving the variable as it was.
TEST_F(CurlScript, StopEndsARunWaitingForASlowServer) {
  for (const bool by_probe : {false, true}) {
    SCOPED_TRACE(by_probe ? "probe" : "flag");
    std::atomic<bool> stop{false};
    g_probe_stop = false;
    TRunEnvironment env = Env();
    if (by_probe) {
      env.stop_probe = ProbeStop;
    } else {
      env.stop = &stop;
    }
    // A read timeout of 0 leaves only the stop to end the 600 s transfer.
    const std::u16string body = u"idHttp('set', 'readtimeout', '0');\r\nidHttp('Get', '" +
                                Url("/drip/600") + u"', result);";
    const std::u16string names[] = {u"s"};
    TParsers parsers({}, names, u"", env);
    // The preset result shows that a stopped request leaves the variable untouched.
    parsers.SetResultText(u"kept");
    const auto start = std::chrono::steady_clock::now();
    // Sets both the flag and the probe's value, so the same thread serves either mode.
    std::thread stopper([&] {
      std::this_thread::sleep_for(300ms);
      stop = true;
      g_probe_stop = true;
    });
    const std::u16string text = parsers.Run(body);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    // The stopped-run text points at the idhttp Get statement, again as a one-based offset.
    EXPECT_EQ(text, u"脚本已被中止\r\n语句开始位置：" +
                        IntToText(static_cast<int32_t>(body.find(u"idHttp('Get'")) + 1));
    EXPECT_EQ(parsers.StrValue(parsers.FindStrVar(u"result")), u"kept");
    EXPECT_LT(took, 5s);
  }
}

}  // namespace
}  // namespace kovra
