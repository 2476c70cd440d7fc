#include "host/wire_url.h"

#include <cctype>
#include <cstddef>

namespace host {

namespace {

constexpr const char kForms[] = "a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none";
constexpr long kPortMax = 65535;

// The URLs reached over TCP, by their scheme.
struct TcpScheme {
  const char *scheme;  // without "://"
  WireUrl::Kind kind;
};
constexpr TcpScheme kTcpSchemes[] = {
    {"socket", WireUrl::Kind::socket},
    {"rfc2217", WireUrl::Kind::rfc2217},
};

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
bool parse_host_port(const std::string &s, const std::string &form, WireUrl *url, std::string *fault) {
  if (s.empty()) {
    *fault = "no host and port (" + form + ")";
    return false;
  }
  std::string port;
  if (s[0] == '[') {
    const size_t close = s.find(']');
    if (close == std::string::npos) {
      *fault = "'[' without ']' (an IPv6 address is written [ADDRESS]:PORT)";
      return false;
    }
    url->host = s.substr(1, close - 1);
    if (!ipv6_text(url->host)) {
      *fault = "'" + url->host + "' between brackets is no IPv6 address";
      return false;
    }
    if (close + 1 >= s.size() || s[close + 1] != ':') {
      *fault = "no port after the address (" + form + ")";
      return false;
    }
    port = s.substr(close + 2);
  } else {
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos) {
      *fault = "no port after the host (" + form + ")";
      return false;
    }
    url->host = s.substr(0, colon);
    port = s.substr(colon + 1);
    if (url->host.empty()) {
      *fault = "no host before the port (" + form + ")";
      return false;
    }
    if (url->host.find(':') != std::string::npos) {
      *fault = "an IPv6 address goes between brackets: [" + url->host + "]:PORT";
      return false;
    }
    for (char c : url->host) {
      if (!host_name_char(c)) {
        *fault = "'" + url->host + "' is no host name or address";
        return false;
      }
    }
  }
  if (port.empty()) {
    *fault = "no port after the host (" + form + ")";
    return false;
  }
  long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') {
      *fault = "port '" + port + "' is not a number";
      return false;
    }
    if (value <= kPortMax) value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kPortMax) {
    *fault = "port " + port + " is out of range (1 to 65535)";
    return false;
  }
  url->port = port;
  return true;
}

}  // namespace

bool has_url_scheme(const std::string &word) {
  if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool parse_wire_url(const std::string &name, WireUrl *url, std::string *fault) {
  *url = WireUrl{};
  if (name.empty()) {
    *fault = "an empty wire name (" + std::string(kForms) + ")";
    return false;
  }
  if (name == "none") {
    url->kind = WireUrl::Kind::none;
    return true;
  }
  if (!has_url_scheme(name)) {
    if (name.back() == '/') {
      *fault = "'" + name + "' ends in '/': a directory, not a device";
      return false;
    }
    url->kind = WireUrl::Kind::device;
    url->path = name;
    return true;
  }
  const std::string scheme = name.substr(0, name.find(':'));
  const std::string rest = name.substr(scheme.size() + 1);
  const bool slashes = rest.rfind("//", 0) == 0;
  if (scheme == "loop") {
    if (rest != "//") {
      *fault = "loop:// takes nothing else";
      return false;
    }
    url->kind = WireUrl::Kind::loop;
    return true;
  }
  for (const TcpScheme &s : kTcpSchemes) {
    if (scheme != s.scheme) continue;
    const std::string form = scheme + "://HOST:PORT";
    if (!slashes) {
      *fault = "not of the form " + form;
      return false;
    }
    url->kind = s.kind;
    return parse_host_port(rest.substr(2), form, url, fault);
  }
  *fault = "unknown kind of wire '" + scheme + ":' (" + kForms + ")";
  return false;
}

}  // namespace host
