/*
 * Sorts the name of a wire into a kind, with a device path or a host and port where the kind has
 * them, or returns a Fault saying what is wrong with it. parse_wire_url() tries "none" first, then
 * takes a name without a scheme as a device path, and matches the rest against loop and the TCP
 * schemes. Only the text is judged: no device is opened and no host looked up.
 */
#include "host/wire_url.h"

#include <cctype>
#include <cstddef>

namespace host {

namespace {

// Ends the messages for an empty name and an unknown scheme; it is kept by hand, so a scheme added
// to the table below has to be added here too.
constexpr const char kForms[] = "a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none";
constexpr long kPortMax = 65535;

// The URLs reached over TCP, by their scheme.
struct TcpScheme {
  const char *scheme;  // without "://"
  WireUrl::Kind kind;
};
constexpr TcpScheme kTcpSchemes[] = {
    {"socket", WireUrl::Kind::kSocket},
    {"rfc2217", WireUrl::Kind::kRfc2217},
};

// The cast matters because isalnum() is undefined for negative values, which a plain char above
// 0x7F can be.
bool host_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'; }

// An IPv6 address as written between brackets, with an optional zone
// ("fe80::1%eth0").
bool ipv6_text(const std::string &s) {
  const size_t zone = s.find('%');
  const std::string address = s.substr(0, zone);
  if (address.find(':') == std::string::npos) return false;
  for (char c : address)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  if (zone == std::string::npos) return true;
  const std::string name = s.substr(zone + 1);
  if (name.empty()) return false;
  for (char c : name)
    if (!host_name_char(c)) return false;
  return true;
}

// "HOST:PORT" or "[V6ADDR]:PORT" after SCHEME://.
Fault parse_host_port(const std::string &s, const std::string &form, WireUrl *url) {
  if (s.empty()) {
    return Fault("no host and port (" + form + ")");
  }
  std::string port;
  if (s[0] == '[') {
    const size_t close = s.find(']');
    if (close == std::string::npos) {
      return Fault("'[' without ']' (an IPv6 address is written [ADDRESS]:PORT)");
    }
    // For "[::1]:80" the bracket closes at 4, so the host is the 3 characters from 1, "::1", and
    // the port starts at 6.
    url->host = s.substr(1, close - 1);
    if (!ipv6_text(url->host)) {
      return Fault("'" + url->host + "' between brackets is no IPv6 address");
    }
    if (close + 1 >= s.size() || s[close + 1] != ':') {
      return Fault("no port after the address (" + form + ")");
    }
    port = s.substr(close + 2);
  } else {
    // Split at the last colon, so "::1:80" leaves "::1" as the host and gets the message about
    // brackets below.
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos) {
      return Fault("no port after the host (" + form + ")");
    }
    url->host = s.substr(0, colon);
    port = s.substr(colon + 1);
    if (url->host.empty()) {
      return Fault("no host before the port (" + form + ")");
    }
    if (url->host.find(':') != std::string::npos) {
      return Fault("an IPv6 address goes between brackets: [" + url->host + "]:PORT");
    }
    for (char c : url->host) {
      if (!host_name_char(c)) {
        return Fault("'" + url->host + "' is no host name or address");
      }
    }
  }
  if (port.empty()) {
    return Fault("no port after the host (" + form + ")");
  }
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') {
      return Fault("port '" + port + "' is not a number");
    }
    // Stops growing once past the limit, so a long run of digits cannot overflow: "9999999" stays
    // at 99999. The loop still goes on, to find a character that is no digit.
    if (value <= kPortMax) value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kPortMax) {
    return Fault("port " + port + " is out of range (1 to 65535)");
  }
  // Kept as typed, leading zeros included.
  url->port = port;
  return {};
}

}  // namespace

bool has_url_scheme(const std::string &word) {
  if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word) {
    // The colon must come before any character a scheme cannot hold: "dev/a:b" fails at the slash
    // and "/dev/ttyS0" at its first character. A device named "a:b" can thus be given as "./a:b".
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

Result<WireUrl> parse_wire_url(const std::string &name) {
  WireUrl url;
  if (name.empty()) {
    return Fault("an empty wire name (" + std::string(kForms) + ")");
  }
  if (name == "none") {
    url.kind = WireUrl::Kind::kNone;
    return url;
  }
  if (!has_url_scheme(name)) {
    if (name.back() == '/') {
      return Fault("'" + name + "' ends in '/': a directory, not a device");
    }
    url.kind = WireUrl::Kind::kDevice;
    url.path = name;
    return url;
  }
  const std::string scheme = name.substr(0, name.find(':'));
  const std::string rest = name.substr(scheme.size() + 1);
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  const bool slashes = rest.rfind("//", 0) == 0;
  if (scheme == "loop") {
    if (rest != "//") {
      return Fault("loop:// takes nothing else");
    }
    url.kind = WireUrl::Kind::kLoop;
    return url;
  }
  for (const TcpScheme &s : kTcpSchemes) {
    if (scheme != s.scheme) continue;
    const std::string form = scheme + "://HOST:PORT";
    if (!slashes) {
      return Fault("not of the form " + form);
    }
    url.kind = s.kind;
    // A Fault tests true when it holds an error; the partly filled url is then dropped with it.
    if (Fault fault = parse_host_port(rest.substr(2), form, &url)) return fault;
    return url;
  }
  return Fault("unknown kind of wire '" + scheme + ":' (" + kForms + ")");
}

}  // namespace host
