// The forms a wire's name takes (serial_wire.h), read apart without opening
// anything: which kind of wire, and its host and port or its path.
//
// How it works: a pure reader of the name.  A name with a scheme (letters,
// then ":") is a URL and must be one of the known ones, whole; any other
// name is a device path.  Only the form is judged here: a host that does
// not resolve or a device that is missing is a well-formed wire that is
// away (the wire says so on the notice line and tries again).
#pragma once

#include <string>

#include "host/fault.h"

namespace host {

struct WireUrl {
  enum class Kind { kNone, kLoop, kDevice, kSocket, kRfc2217 };
  Kind kind = Kind::kNone;
  std::string host;  // socket, rfc2217: a name, an IPv4 address or an IPv6 address (without its brackets)
  std::string port;  // socket, rfc2217: 1 to 65535, in decimal digits
  std::string path;  // device: as named (relative or absolute)
};

// The parts of `name` when it is of a known form, else a fault saying what
// is wrong in words for the user.
Result<WireUrl> parse_wire_url(const std::string &name);

// Whether `word` begins with a URL scheme ("socket:", "rfc2217:", or any
// letters followed by a colon), which makes it a URL rather than a path.
bool has_url_scheme(const std::string &word);

}  // namespace host
