// Arbitrary server streams, split at arbitrary points: the decoder never
// crashes, keeps no more than it was given, gives the same data, answers
// and modem reports however the stream is split, and every answer it
// writes is well-formed Telnet (whole commands, whole subnegotiations, IAC
// doubled inside them), also with the port's frame and modem lines changed
// between reads.
//
// Input: the first byte chooses the split points (as a seed); then the
// stream.  Bytes after a 0xF1 0xF1 0xF1 marker (not a Telnet command
// sequence a server sends) are the port's bytes, encoded and checked to
// decode back to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/rfc2217_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace rfc = host::rfc2217;

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "rfc2217 codec: %s\n", what);
    std::abort();
  }
}

// Whether `b` is a sequence of whole Telnet commands the client may send:
// IAC WILL/WONT/DO/DONT option, or IAC SB ... IAC SE with IAC doubled inside.
bool well_formed(const Bytes &b) {
  size_t i = 0;
  while (i < b.size()) {
    if (b[i] != rfc::kIac || i + 2 >= b.size()) return false;
    uint8_t verb = b[i + 1];
    if (verb >= rfc::kWill && verb <= rfc::kDont) {
      i += 3;
      continue;
    }
    if (verb != rfc::kSb) return false;
    i += 2;
    for (;;) {
      if (i + 1 >= b.size()) return false;
      if (b[i] == rfc::kIac) {
        if (b[i + 1] == rfc::kSe) {
          i += 2;
          break;
        }
        if (b[i + 1] != rfc::kIac) return false;
        i += 2;
      } else {
        ++i;
      }
    }
  }
  return true;
}

struct Result {
  Bytes data, reply;
  int modem = -1;  // the last report
};

// The stream in reads of 1-17 bytes chosen by `seed`; with `settings`, the
// port's frame and modem lines change between reads now and then, and the
// clock moves on (the answer to the offer may come too late).
Result run(const uint8_t *data, size_t size, uint32_t seed, bool settings) {
  rfc::Client c;
  Bytes offers;
  int64_t now = 1000;
  c.start(&offers, now);
  check(well_formed(offers), "malformed offers");
  Result r;
  size_t i = 0;
  while (i < size) {
    seed = seed * 1103515245u + 12345u;
    size_t len = 1 + (seed >> 16) % 17;
    if (len > size - i) len = size - i;
    Bytes chunk(data + i, data + i + len);
    rfc::Client::Events ev;
    if (settings) now += (seed >> 20) % 1500;
    size_t kept = c.decode(chunk.data(), chunk.size(), now, &ev);
    check(kept <= len, "more data than bytes read");
    const int64_t deadline = c.deadline(now);
    check(deadline >= -1 && deadline <= rfc::Client::kAnswerMs, "a deadline beyond the answer time");
    check(!(deadline == 0), "an overdue answer not counted as refused");
    check(well_formed(ev.reply), "malformed answer");
    r.data.insert(r.data.end(), chunk.begin(), chunk.begin() + long(kept));
    r.reply.insert(r.reply.end(), ev.reply.begin(), ev.reply.end());
    if (ev.modem >= 0) r.modem = ev.modem;
    i += len;
    if (settings && ((seed >> 8) & 7) == 0) {
      Bytes out;
      c.set_line(
          {uint32_t(seed >> 12), uint16_t(seed), 5 + int(seed & 3), "NOEMS"[(seed >> 3) % 5], 1 + int((seed >> 5) & 1)},
          &out);
      c.set_control(seed & 1, seed & 2, &out);
      check(well_formed(out), "malformed settings");
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  ++data;
  --size;
  size_t stream = size;
  static const uint8_t kMarker[3] = {0xF1, 0xF1, 0xF1};
  for (size_t i = 0; i + 3 <= size; ++i)
    if (std::memcmp(data + i, kMarker, 3) == 0) {
      stream = i;
      break;
    }

  // Split differently, the stream decodes alike.
  Result a = run(data, stream, seed, false);
  Result b = run(data, stream, uint32_t(seed) * 7919u + 1u, false);
  check(a.data == b.data, "data depends on how the stream is split");
  check(a.reply == b.reply, "answers depend on how the stream is split");
  check(a.modem == b.modem, "modem reports depend on how the stream is split");
  // With the port's settings changing, everything sent stays well-formed.
  run(data, stream, seed, true);

  // The port's bytes survive encoding and decoding.
  if (stream < size) {
    const uint8_t *port = data + stream + 3;
    const size_t n = size - stream - 3;
    Bytes wire;
    rfc::Client::encode_data(port, n, &wire);
    rfc::Client c;
    Bytes offers;
    c.start(&offers, 0);
    rfc::Client::Events ev;
    size_t kept = c.decode(wire.data(), wire.size(), 0, &ev);
    // An empty port part encodes to no bytes at all (and a vector without
    // storage), which memcmp may not be handed.
    check(kept == n && (n == 0 || std::memcmp(wire.data(), port, n) == 0), "the port's bytes do not come back");
    check(ev.reply.empty() && ev.modem < 0 && !ev.refused, "the port's bytes read as commands");
  }
  return 0;
}
