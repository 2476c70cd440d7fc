// The forms of a wire's name: each well-formed one read apart as make_wire
// opens it, each malformed one refused with what is wrong.  Nothing is
// opened: a missing device or a closed port is a well-formed wire.
#include "host/wire_url.h"

#include <gtest/gtest.h>

#include <string>

#include "host/serial_wire.h"

namespace {

using Kind = host::WireUrl::Kind;

// One well-formed name with the fields expected from it. Fields the kind does not use are "" here
// and are compared as well, so a value left over in one of them fails the row.
struct Good {
  const char *name;
  Kind kind;
  const char *host;  // socket, rfc2217
  // Kept as text, not as a number: the row with 02001 expects its leading zero back.
  const char *port;
  const char *path;  // device
};

// Many rows sit at the edge of a rule. "none " with a trailing blank is a device, because only the
// exact word means no wire. Ports 1 and 65535 are the two ends of the range. The brackets around
// an IPv6 address are dropped, but a zone such as %eth0 stays in the host.
const Good kGood[] = {
    {"none", Kind::kNone, "", "", ""},
    {"loop://", Kind::kLoop, "", "", ""},
    {"/dev/ttyUSB0", Kind::kDevice, "", "", "/dev/ttyUSB0"},
    {"/dev/nonexistent", Kind::kDevice, "", "", "/dev/nonexistent"},
    {"ttyKEYPAD", Kind::kDevice, "", "", "ttyKEYPAD"},
    {"./dir/tty:1", Kind::kDevice, "", "", "./dir/tty:1"},  // a colon after a path's start is no scheme
    {"/tmp/a b", Kind::kDevice, "", "", "/tmp/a b"},
    {"none ", Kind::kDevice, "", "", "none "},
    {"socket://127.0.0.1:1", Kind::kSocket, "127.0.0.1", "1", ""},
    {"socket://localhost:65535", Kind::kSocket, "localhost", "65535", ""},
    {"socket://serial-server.lab_1:02001", Kind::kSocket, "serial-server.lab_1", "02001", ""},
    {"rfc2217://labhost:2002", Kind::kRfc2217, "labhost", "2002", ""},
    {"rfc2217://[::1]:2002", Kind::kRfc2217, "::1", "2002", ""},
    {"rfc2217://[fe80::1%eth0]:2002", Kind::kRfc2217, "fe80::1%eth0", "2002", ""},
    {"socket://[::ffff:127.0.0.1]:7", Kind::kSocket, "::ffff:127.0.0.1", "7", ""},
    {"socket://no.such.host.invalid:2001", Kind::kSocket, "no.such.host.invalid", "2001", ""},
};

TEST(WireUrlTest, EachWellFormedNameIsReadApart) {
  for (const Good &g : kGood) {
    // The rows share the same checks, so a failure needs the name to show which row it came from.
    SCOPED_TRACE(g.name);
    const host::Result<host::WireUrl> read = host::parse_wire_url(g.name);
    // ASSERT, because value() below is only meaningful after a successful read. It leaves the
    // whole test, so the rows after a refused one are not tried.
    ASSERT_TRUE(read.ok()) << read.fault().text();
    const host::WireUrl &url = read.value();
    EXPECT_EQ(url.kind, g.kind);
    EXPECT_EQ(url.host, g.host);
    EXPECT_EQ(url.port, g.port);
    EXPECT_EQ(url.path, g.path);
    // check_wire_url returns only a fault, and empty text is how it reports none. It has to agree
    // with parse_wire_url on each row.
    EXPECT_EQ(host::check_wire_url(g.name).text(), "");
  }
}

struct Bad {
  const char *name;
  // Compared in full, so a change of wording in the parser has to be made here too.
  const char *fault;  // the whole text
};

// Port text must be digits only: a sign, a leading blank or a trailing '/' is "not a number",
// though strtol would read past or stop at them. The twenty nines exceed 64 bits (the largest is
// 18446744073709551615) and must still be reported as out of range with their digits intact, not
// wrapped. A known scheme without its slashes gets the form it should have, while SOCKET counts as
// unknown because case matters.
const Bad kBad[] = {
    {"", "an empty wire name (a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none)"},
    {"/dev/", "'/dev/' ends in '/': a directory, not a device"},
    {"socket://127.0.0.1:99999", "port 99999 is out of range (1 to 65535)"},
    {"socket://127.0.0.1:65536", "port 65536 is out of range (1 to 65535)"},
    {"socket://127.0.0.1:0", "port 0 is out of range (1 to 65535)"},
    {"socket://127.0.0.1:99999999999999999999", "port 99999999999999999999 is out of range (1 to 65535)"},
    {"socket://127.0.0.1:abc", "port 'abc' is not a number"},
    {"socket://127.0.0.1:-1", "port '-1' is not a number"},
    {"socket://127.0.0.1:+80", "port '+80' is not a number"},
    {"socket://127.0.0.1:2001/", "port '2001/' is not a number"},
    {"socket://127.0.0.1: 2001", "port ' 2001' is not a number"},
    {"socket://127.0.0.1:", "no port after the host (socket://HOST:PORT)"},
    {"socket://127.0.0.1", "no port after the host (socket://HOST:PORT)"},
    {"socket://:2001", "no host before the port (socket://HOST:PORT)"},
    {"socket://", "no host and port (socket://HOST:PORT)"},
    {"rfc2217://", "no host and port (rfc2217://HOST:PORT)"},
    {"rfc2217://::1:2002", "an IPv6 address goes between brackets: [::1]:PORT"},
    {"rfc2217://[::1:2002", "'[' without ']' (an IPv6 address is written [ADDRESS]:PORT)"},
    {"rfc2217://[::1]2002", "no port after the address (rfc2217://HOST:PORT)"},
    {"rfc2217://[::1]:", "no port after the host (rfc2217://HOST:PORT)"},
    {"rfc2217://[]:2002", "'' between brackets is no IPv6 address"},
    {"rfc2217://[lab]:2002", "'lab' between brackets is no IPv6 address"},
    {"socket://user@host:2001", "'user@host' is no host name or address"},
    {"socket://a/b:2001", "'a/b' is no host name or address"},
    {"socket://my host:2001", "'my host' is no host name or address"},
    {"socket:host:2001", "not of the form socket://HOST:PORT"},
    {"socket:/host:2001", "not of the form socket://HOST:PORT"},
    {"rfc2217:host:2001", "not of the form rfc2217://HOST:PORT"},
    {"loop://x", "loop:// takes nothing else"},
    {"loop:", "loop:// takes nothing else"},
    {"tcp://h:1",
     "unknown kind of wire 'tcp:' (a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none)"},
    {"SOCKET://h:1",
     "unknown kind of wire 'SOCKET:' (a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none)"},
    {"COM1:", "unknown kind of wire 'COM1:' (a device path, loop://, socket://HOST:PORT, rfc2217://HOST:PORT or none)"},
};

TEST(WireUrlTest, EachMalformedNameIsRefusedWithWhatIsWrong) {
  for (const Bad &b : kBad) {
    SCOPED_TRACE(b.name);
    const host::Result<host::WireUrl> read = host::parse_wire_url(b.name);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.fault().text(), b.fault);
    // The check alone must give the same words as the full read, so both are held to one table.
    EXPECT_EQ(host::check_wire_url(b.name).text(), b.fault);
  }
}

// Only the shape of the prefix counts, not whether the scheme is known or the rest is well formed:
// "a+b.c-d:" passes. The first character must be a letter, so "2:x" fails, and "./a:b" fails
// although it has a colon.
TEST(WireUrlTest, ASchemeIsLettersBeforeAColon) {
  EXPECT_TRUE(host::has_url_scheme("socket://h:1"));
  EXPECT_TRUE(host::has_url_scheme("rfc2217:x"));
  EXPECT_TRUE(host::has_url_scheme("a+b.c-d:"));
  EXPECT_FALSE(host::has_url_scheme("/dev/ttyS0"));
  EXPECT_FALSE(host::has_url_scheme("./a:b"));
  EXPECT_FALSE(host::has_url_scheme("2:x"));
  EXPECT_FALSE(host::has_url_scheme("ttyUSB0"));
  EXPECT_FALSE(host::has_url_scheme(""));
}

// make_wire takes the same rules: a malformed name gives a wire that never
// opens, and the observer hears the same fault.
TEST(WireUrlTest, AMalformedNameMakesAWireThatNeverOpens) {
  // Declared before the wire, so it outlives the observer that refers to it. Nothing waits before
  // the comparison below, so the fault has to be reported while make_wire runs.
  std::string heard;
  auto wire = host::make_wire("socket://127.0.0.1:99999", [&](host::Wire::Status status, const std::string &text) {
    if (status == host::Wire::Status::kTrouble) heard = text;
  });
  EXPECT_EQ(heard, "port 99999 is out of range (1 to 65535)");
  // A malformed name still yields a wire object, which keeps the name exactly as given.
  EXPECT_EQ(wire->name(), "socket://127.0.0.1:99999");
}

}  // namespace
