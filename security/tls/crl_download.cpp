/*
 * Fetches a CRL over HTTP or HTTPS and returns the bytes of the response body. DownloadCRLData
 * drives a loop: ParseUrl splits the location, Get makes one request on a connection of its own,
 * and Resolve turns a redirect into the next location to parse. Get talks to either transport
 * through TConnection and gathers header and body in one growing string, so its offsets and size
 * limits count from the start of the response. Errors detected here leave as exceptions through
 * Fail, and a partial body is not returned.
 */
#include "security/tls/crl_download.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"
#include "security/tls/ssl_client.h"
#include "security/tls/transport/vio_tcp.h"

namespace orvelle {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Orvelle";
constexpr size_t kReceiveChunk = 16384;

// Host holds an IPv6 literal without its brackets, so code that writes it back into text must add
// them again. Path starts with a slash, keeps the query and has no fragment.
struct TUrl {
  bool Secure = false;
  std::string Host;
  int Port = 80;
  std::string Path = "/";
};

[[noreturn]] void Fail(const std::string& message) {
  throw Exception("CRL download failed: " + message);
}

// Scheme, authority and path are cut off in turn as views into the text. After the scheme,
// "user@host:8080?x=1#f" gives Host "host", Port 8080 and Path "/?x=1".
TUrl ParseUrl(const std::string& text) {
  TUrl url;
  std::string_view rest = text;
  if (rest.size() >= 7 && SameTextAscii(rest.substr(0, 7), "http://")) {
    rest.remove_prefix(7);
  } else if (rest.size() >= 8 && SameTextAscii(rest.substr(0, 8), "https://")) {
    rest.remove_prefix(8);
    url.Secure = true;
    url.Port = 443;
  } else {
    Fail("unsupported location \"" + text + "\"");
  }
  const size_t slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    // The default path "/" stays in front of a bare "?query" or "#fragment".
    const std::string_view path = rest.substr(slash);
    if (path.front() == '/') url.Path.clear();
    url.Path += path;
    const size_t fragment = url.Path.find('#');
    if (fragment != std::string::npos) url.Path.resize(fragment);
  }
  // Credentials in the location are not sent anywhere.
  const size_t at = authority.rfind('@');
  // The search runs from the right, so an "@" inside the credentials is dropped together with
  // them.
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) Fail("bad location \"" + text + "\"");
    url.Host = std::string(authority.substr(1, close - 1));
    // Only a port may follow the closing bracket. The colons inside the brackets belong to the
    // address, which is why this form is split apart from the plain one.
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') Fail("bad location \"" + text + "\"");
      port = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.find(':');
    url.Host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  // A colon with nothing after it leaves the port of the scheme in place.
  if (!port.empty()) {
    int value = 0;
    for (char c : port) {
      // Testing the value before it is multiplied keeps it at 655359 or less, so a long run of
      // digits cannot overflow the int.
      if (c < '0' || c > '9' || value > 65535) Fail("bad port in \"" + text + "\"");
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) Fail("bad port in \"" + text + "\"");
    url.Port = value;
  }
  if (url.Host.empty()) Fail("bad location \"" + text + "\"");
  return url;
}

// One connection: the request goes out whole, the answer comes in pieces.
class TConnection {
 public:
  virtual ~TConnection() = default;
  virtual void Send(const std::string& text) = 0;
  // Bytes appended to Into; false at the end of the stream. Raises when
  // nothing came before Deadline.
  virtual bool Receive(std::string& into, Clock::time_point deadline) = 0;
};

// Rounding up makes a remainder of 0.4 ms count as 1 ms instead of an expired deadline. The cap
// keeps the result within an int.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) Fail("time-out");
  return static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// The constructor connects, so an object that exists is ready for Send. If connecting throws, this
// destructor does not run and only the members built so far are destroyed.
class TPlainConnection final : public TConnection {
 public:
  TPlainConnection(const TUrl& url, const TProxyOptions* proxy, int timeoutSeconds)
      : vio_(proxy, kUserAgent, url.Host, url.Port, TIPVersion::ivIPBoth) {
    vio_.SetTimeout(timeoutSeconds);
    vio_.Connect();
  }
  ~TPlainConnection() override { vio_.Close(); }
  void Send(const std::string& text) override {
    const TBytes bytes(text.begin(), text.end());
    // A short write counts as a failure; the rest of the request is not sent again.
    if (vio_.Write(bytes, 0, static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
      Fail("the request could not be sent");
    }
  }
  bool Receive(std::string& into, Clock::time_point deadline) override {
    if (!vio_.WaitForData(MillisecondsLeft(deadline))) Fail("time-out");
    buffer_.resize(kReceiveChunk);
    const int n = vio_.ReadNoWait(buffer_, 0, static_cast<int>(buffer_.size()));
    // Data was announced by the wait above, so a read that yields nothing is taken as the end of
    // the stream. Get decides whether the stream ended too early.
    if (n <= 0) return false;
    into.append(reinterpret_cast<const char*>(buffer_.data()), static_cast<size_t>(n));
    return true;
  }

 private:
  TCRVioTcp vio_;
  TBytes buffer_;
};

// The TLS counterpart of the plain connection. The options have to be set before Connect, which
// uses them for the handshake.
class TSecureConnection final : public TConnection {
 public:
  TSecureConnection(const TUrl& url, const TProxyOptions* proxy, int timeoutSeconds) {
    client_.SetHostName(url.Host);
    client_.SetPort(url.Port);
    client_.SetTimeout(timeoutSeconds);
    client_.SetIPVersion(TIPVersion::ivIPBoth);
    client_.SetProtocols({TScSSLProtocol::spTls12, TScSSLProtocol::spTls13});
    // The download of a CRL never waits for another CRL.
    client_.SecurityOptions().DisableCRLValidation = true;
    client_.SecurityOptions().ServerName = url.Host;
    if (proxy != nullptr) client_.ProxyOptions().Assign(*proxy);
    client_.Connect();
    client_.SetIsSecure(true);
  }
  ~TSecureConnection() override {
    // A destructor is noexcept by default, so an exception from Disconnect that escaped would end
    // the program.
    try {
      client_.Disconnect();
    } catch (...) {
    }
  }
  void Send(const std::string& text) override {
    const int n = client_.WriteBuffer(reinterpret_cast<const uint8_t*>(text.data()),
                                      static_cast<int>(text.size()));
    if (n != static_cast<int>(text.size())) Fail("the request could not be sent");
  }
  bool Receive(std::string& into, Clock::time_point deadline) override {
    if (!client_.WaitForData(MillisecondsLeft(deadline))) {
      // A wait without data has two meanings: a closed connection ends the stream, while an open
      // one has run out of time.
      if (!client_.Connected()) return false;
      Fail("time-out");
    }
    uint8_t buffer[kReceiveChunk];
    const int n = client_.ReadBuffer(buffer, static_cast<int>(sizeof buffer));
    if (n <= 0) return false;
    into.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    return true;
  }

 private:
  TScSSLClient client_;
};

// Body is filled for status 200 alone; Location is empty when the header is absent.
struct TResponse {
  int Status = 0;
  std::string Location;
  TBytes Body;
};

// The value of a header line's field, '' when absent.
std::string HeaderValue(std::string_view headers, std::string_view name) {
  // The first matching field wins, and names compare without regard to case. The last line has no
  // CRLF after it, so its end is the end of the view.
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && SameTextAscii(line.substr(0, colon), name)) {
      return std::string(TrimControlChars(line.substr(colon + 1)));
    }
    start = end + 2;
  }
  return "";
}

// The body of a chunked transfer, within the limit.
TBytes DecodeChunked(std::string_view data) {
  // Traced on "5\r\nabcde\r\n0\r\n\r\n": the size line ends at 1, the data starts at 3, the next
  // size line at 3 + 5 + 2 = 10, and its zero ends the body. Trailer fields after the zero chunk
  // are not read.
  TBytes body;
  size_t at = 0;
  for (;;) {
    const size_t end = data.find("\r\n", at);
    if (end == std::string_view::npos) Fail("truncated chunked body");
    size_t size = 0;
    size_t digits = 0;
    for (size_t i = at; i < end; ++i) {
      const char c = data[i];
      int value;
      if (c >= '0' && c <= '9') {
        value = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
      } else {
        break;  // a chunk extension follows
      }
      // Eight hex digits fit in 32 bits, so the size cannot overflow. Leading zeros count as
      // digits too.
      if (++digits > 8) Fail("bad chunk size");
      size = size * 16 + static_cast<size_t>(value);
    }
    if (digits == 0) Fail("bad chunk size");
    at = end + 2;
    if (size == 0) return body;
    // Subtracting from the limit avoids an overflowing sum, and body never exceeds the limit
    // because each chunk passes this test first. It also has to precede the size + 2 below.
    if (size > kMaxCRLDownloadSize - body.size()) Fail("the CRL is larger than 32 MB");
    if (data.size() - at < size + 2) Fail("truncated chunked body");
    body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size + 2;
  }
}

// The deadline starts before the connection is made, so time spent connecting and sending shortens
// what is left for Receive, the one place that checks it.
TResponse Get(const TUrl& url, const TProxyOptions* proxy, int timeoutSeconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  std::unique_ptr<TConnection> connection;
  if (url.Secure) {
    connection = std::make_unique<TSecureConnection>(url, proxy, timeoutSeconds);
  } else {
    connection = std::make_unique<TPlainConnection>(url, proxy, timeoutSeconds);
  }
  // The Host field omits the scheme's default port and gets back the brackets ParseUrl removed.
  const bool defaultPort = url.Port == (url.Secure ? 443 : 80);
  std::string host = url.Host.find(':') != std::string::npos ? "[" + url.Host + "]" : url.Host;
  if (!defaultPort) {
    host += ':';
    host += std::to_string(url.Port);
  }
  connection->Send("GET " + url.Path + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " +
                   kUserAgent + "\r\nAccept: */*\r\nConnection: close\r\n\r\n");

  std::string data;
  size_t headerEnd;
  for (;;) {
    // Searching from the start each time finds a blank line split between two pieces. The data may
    // already hold the beginning of the body.
    headerEnd = data.find("\r\n\r\n");
    if (headerEnd != std::string::npos && headerEnd > kMaxCRLResponseHeaderSize) {
      Fail("the response header is too long");
    }
    if (headerEnd != std::string::npos) break;
    if (data.size() > kMaxCRLResponseHeaderSize) Fail("the response header is too long");
    if (!connection->Receive(data, deadline)) Fail("the server closed the connection");
  }
  // This view points into data, which may reallocate when more is received. The header values are
  // therefore copied out before the body loop.
  const std::string_view headers = std::string_view(data).substr(0, headerEnd);
  TResponse response;
  // "HTTP/1.1 200 OK"
  if (headers.size() < 12 || headers.compare(0, 5, "HTTP/") != 0) Fail("not an HTTP response");
  const size_t space = headers.find(' ');
  if (space == std::string_view::npos || headers.size() < space + 4) Fail("not an HTTP response");
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (headers[i] < '0' || headers[i] > '9') Fail("not an HTTP response");
    response.Status = response.Status * 10 + (headers[i] - '0');
  }
  response.Location = HeaderValue(headers, "Location");
  // Any other status returns without its body being read.
  if (response.Status != 200) return response;

  const size_t bodyStart = headerEnd + 4;
  const bool chunked = ContainsTextAscii(HeaderValue(headers, "Transfer-Encoding"), "chunked");
  const std::string lengthText = HeaderValue(headers, "Content-Length");
  size_t length = 0;
  // Chunked coding takes precedence: a Content-Length beside it is ignored.
  const bool hasLength = !lengthText.empty() && !chunked;
  if (hasLength) {
    for (char c : lengthText) {
      if (c < '0' || c > '9' || length > kMaxCRLDownloadSize) Fail("bad Content-Length");
      length = length * 10 + static_cast<size_t>(c - '0');
    }
    if (length > kMaxCRLDownloadSize) Fail("the CRL is larger than 32 MB");
  }
  // Chunk headers add a little to the body's size.
  const size_t limit = bodyStart + kMaxCRLDownloadSize + (chunked ? kMaxCRLDownloadSize / 64 : 0);
  // A Content-Length ends the reading as soon as enough has come. Otherwise it goes on until the
  // stream ends, which the request asks for with "Connection: close".
  for (;;) {
    if (hasLength && data.size() - bodyStart >= length) break;
    if (data.size() > limit) Fail("the CRL is larger than 32 MB");
    if (!connection->Receive(data, deadline)) break;
  }
  const std::string_view body = std::string_view(data).substr(bodyStart);
  if (chunked) {
    response.Body = DecodeChunked(body);
  } else if (hasLength) {
    if (body.size() < length) Fail("the body ended early");
    // Bytes received beyond the announced length are dropped.
    response.Body.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));
  } else {
    if (body.size() > kMaxCRLDownloadSize) Fail("the CRL is larger than 32 MB");
    response.Body.assign(body.begin(), body.end());
  }
  return response;
}

// The location a redirect names, relative to the request's own.
std::string Resolve(const TUrl& base, const std::string& location) {
  // An absolute location is used as it stands. Otherwise, with base path "/a/b.crl", "c.crl"
  // becomes "/a/c.crl" and "/c.crl" replaces the whole path.
  if (location.size() >= 7 && (SameTextAscii(location.substr(0, 7), "http://") ||
                               SameTextAscii(location.substr(0, 8), "https://"))) {
    return location;
  }
  std::string origin = base.Secure ? "https://" : "http://";
  origin += base.Host.find(':') != std::string::npos ? "[" + base.Host + "]" : base.Host;
  origin += ':';
  origin += std::to_string(base.Port);
  if (!location.empty() && location.front() == '/') return origin + location;
  const size_t slash = base.Path.rfind('/');
  return origin + base.Path.substr(0, slash + 1) + location;
}

}  // namespace

// The timeout applies to each request, so a chain of redirects can take several times as long. It
// is raised to at least one second, since zero would make the deadline expire at once.
TBytes DownloadCRLData(const std::string& url, const TProxyOptions* proxy, int timeoutSeconds) {
  timeoutSeconds = std::max(1, timeoutSeconds);
  std::string location = url;
  for (int redirects = 0;; ++redirects) {
    const TUrl parsed = ParseUrl(location);
    TResponse response = Get(parsed, proxy, timeoutSeconds);
    // Body is a member, not a local variable, so without the move the return would copy it.
    if (response.Status == 200) return std::move(response.Body);
    const bool redirect = response.Status == 301 || response.Status == 302 ||
                          response.Status == 303 || response.Status == 307 ||
                          response.Status == 308;
    if (!redirect || response.Location.empty()) {
      Fail("HTTP status " + std::to_string(response.Status) + " for \"" + location + "\"");
    }
    // The counter holds the redirects already followed, so at most kMaxCRLRedirects + 1 requests
    // are made.
    if (redirects == kMaxCRLRedirects) Fail("too many redirects for \"" + url + "\"");
    location = Resolve(parsed, response.Location);
  }
}

}  // namespace orvelle
