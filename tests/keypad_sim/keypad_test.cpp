// keypad-sim's keypad: what it says and sends for keydemo's command streams,
// the lines its user types and the read script, on a clock the test moves.
// The work keys go down encrypted under the test's transport keys, and the
// reply frames are read back with the DES library under the work key the
// test downloaded.
#include "keypad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "des/qlxdes.h"
#include "des/transkeys.h"

namespace {

using Clock = keypad::Keypad::Clock;

// Two work keys.  The first is the plaintext of the classic DES example:
// encrypted under its key 13 34 57 79 9B BC DF F1 it gives 85E813540F0AB405.
const uint8_t kW1[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
// The bitwise complement of kW1. The two differ in far more than parity bits, so they are
// different DES keys and a reply made under the wrong one shows.
const uint8_t kW2[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// The transport key table: entry 3 is the example's key (bytes as the
// keypad uses them), each other entry 8 letters that differ from every
// other entry beyond the parity bits DES ignores.
const char *transport_keys() {
  // Filled on the first call and kept for the rest of the run, so the pointer given to a Keypad
  // stays valid and downloads are encrypted from the same table that the keypad decrypts with.
  static char table[TRANSKEY_TABLE_SIZE] = {};
  static bool made = false;
  if (!made) {
    for (int k = 0; k < TRANSKEY_COUNT; ++k) {
      std::memcpy(table + k * TRANSKEY_STRIDE, "TRANSKY", 7);
      // The step of two keeps the letters apart in more than the lowest bit: 'A', 'C', 'E' up to
      // 'S' for entry 9. With a step of one, 'B' (0x42) and 'C' (0x43) would be the same DES key.
      table[k * TRANSKEY_STRIDE + 7] = static_cast<char>('A' + 2 * k);
    }
    // Comes after the loop, which writes entry 3 as well.
    std::memcpy(table + 3 * TRANSKEY_STRIDE, "\x13\x34\x57\x79\x9B\xBC\xDF\xF1", 8);
    made = true;
  }
  return table;
}

// Uppercase digits, as the keypad refuses a download with lowercase ones. The buffer has room for
// two digits and the terminator.
std::string hex(const uint8_t block[8]) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", block[i]);
    out += two;
  }
  return out;
}

const std::string kOpen1 = "\033[/1", kOpen2 = "\033[/2", kClose = "\033[/3";

// The key download keydemo sends: `work` encrypted under transport key `k`.
std::string download(int k, const uint8_t work[8] = kW1) {
  uint8_t block[8];
  // Works on a copy because des_enc encrypts in place and the caller's key is const and used again
  // for the expected frame.
  std::memcpy(block, work, 8);
  des_ctx dc;
  des_key(&dc, transport_keys() + k * TRANSKEY_STRIDE);
  des_enc(&dc, block);
  des_clear(&dc);
  // The index goes out as two decimal digits, "07" for k = 7. The single computed digit is enough
  // for the indexes 0 to 9 that the protocol allows.
  return "\033[/4" + hex(block) + "0" + static_cast<char>('0' + k);
}

// Bytes as the events show them: printable ASCII as it is, others as <hh>.
std::string shown(const std::vector<uint8_t> &bytes) {
  std::string out;
  for (const uint8_t b : bytes) {
    // 0x7F and bytes from 0x80 up count as unprintable too. The frame's first two bytes show as
    // <02><10>, and its hex digits as themselves.
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else {
      char t[8];
      std::snprintf(t, sizeof t, "<%02X>", b);
      out += t;
    }
  }
  return out;
}

// The event of a reply sent for `password` under `work`: STX, 0x10 and the
// password block (zero after the password) encrypted, as uppercase hex;
// with the faults the script asks for.
std::string frame(const std::string &password, const uint8_t work[8] = kW1, bool stray = false, int zero_at = -1) {
  // Room for eight characters, the longest password a case expects a reply for. The zeros after a
  // shorter one are encrypted with it, so they are part of the expected frame.
  uint8_t block[8] = {};
  std::memcpy(block, password.data(), password.size());
  des_ctx dc;
  des_key(&dc, work);
  des_enc(&dc, block);
  des_clear(&dc);
  std::vector<uint8_t> bytes = {0x02, 0x10};
  for (const char c : hex(block)) bytes.push_back(static_cast<uint8_t>(c));
  // The zero is placed before the stray byte is inserted, so zero_at counts from the STX in both
  // cases: 0 is the STX, 17 the last hex digit. Swapping these two lines would move the zero one
  // byte forward when both faults are on.
  if (zero_at >= 0) bytes[zero_at] = 0;
  if (stray) bytes.insert(bytes.begin(), 0x55);
  return "sent " + shown(bytes);
}

// The keypad-sim options a case gives, as the command line would.
struct Options {
  const char *passwords = nullptr;
  const char *stray = nullptr;
  const char *zero = nullptr;
  const char *silent = nullptr;
};

// A null pointer means the option was not given. That differs from an empty string, which is
// passed on as a list with one empty item.
keypad::ReadScript script_of(const Options &o) {
  keypad::ReadScript s;
  if (o.passwords) s.passwords = keypad::split(o.passwords);
  if (o.stray) s.stray.set(o.stray);
  if (o.zero) s.zero.set(o.zero);
  if (o.silent) s.silent.set(o.silent);
  return s;
}

// One thing that happens to the keypad. The text belongs to pc_sends and user_types, the time to
// later; wait_asked uses neither.
struct Step {
  enum Kind { pc_sends, user_types, later, wait_asked } kind;
  std::string text;
  std::chrono::microseconds after{0};
};
Step from_pc(const std::string &bytes) { return {Step::pc_sends, bytes, {}}; }
Step types(const std::string &line) { return {Step::user_types, line, {}}; }
// Time steps are relative to the step before. Microseconds are needed to land between two
// milliseconds, where the rounding of wait_ms shows.
Step after_us(int us) { return {Step::later, {}, std::chrono::microseconds(us)}; }
Step after_ms(int ms) { return after_us(ms * 1000); }
// Records "wait N", what wait_ms() gives at that moment.
Step wait_asked() { return {Step::wait_asked, {}, {}}; }

// Every line the keypad says and every burst of bytes it sends ("sent ..."),
// in order, for `steps` from time zero on.
std::vector<std::string> run(const Options &o, const std::vector<Step> &steps) {
  // The log and the byte buffer are declared before the keypad because its callbacks hold
  // references to them, so both must outlive it.
  std::vector<std::string> events;
  std::vector<uint8_t> sent;
  // Turns the bytes gathered so far into one event, so a frame reads as a single burst although it
  // arrives byte by byte. With nothing gathered it adds no event.
  auto flush = [&] {
    if (!sent.empty()) events.push_back("sent " + shown(sent));
    sent.clear();
  };
  keypad::Keypad pad(
      script_of(o), transport_keys(), [&](uint8_t b) { sent.push_back(b); },
      [&](const std::string &line) {
        // Bytes sent before a line must stand before it in the log. Without this flush, the frame
        // would appear after its own "reply" line.
        flush();
        events.push_back(line);
      });
  // Time zero of the test's clock. It moves only in the later steps, so no case depends on how
  // fast it runs.
  Clock::time_point now{};
  for (const Step &s : steps) {
    switch (s.kind) {
      case Step::pc_sends: pad.bytes(std::vector<uint8_t>(s.text.begin(), s.text.end()), now); break;
      case Step::user_types: pad.typed(s.text); break;
      case Step::later:
        now += s.after;
        // Moving the clock does nothing by itself; this call lets the keypad send a scripted reply
        // that has come due.
        pad.at(now);
        break;
      case Step::wait_asked: events.push_back("wait " + std::to_string(pad.wait_ms(now))); break;
    }
    // Catches bytes that no line followed within the step, so they are not joined to those of the
    // next one.
    flush();
  }
  return events;
}

// Said, with the line from type_for, when a read has to be answered by hand. Reads answered from
// the script and silent reads show neither.
const std::string kWaits = "keydemo waits for a password (about 10 s): type it here and press Enter";
std::string type_for(int read) {
  return "type the password for read " + std::to_string(read) + " (at most 8 characters) and Enter";
}
const std::string kNoRead = "no read is waiting for a password; line ignored";

// The expected list is complete: a line too many fails a case just as a missing one does.
struct Case {
  const char *name;
  Options options;
  std::vector<Step> steps;
  std::vector<std::string> want;
};

// Reads are numbered by the downloads accepted since the keypad was made. An open does not raise
// the number, nor does a download that is malformed or arrives outside input mode. A new open or
// download, or a close, abandons the read in progress, and the next accepted download gets the
// next number.
TEST(Keypad, RepliesAndLinesForCommandStreams) {
  // The timing case in numbers: the reply is due 300 ms after the download. At 299 ms the wait is
  // 1; at 299.5 ms half a millisecond is left and it is still 1, since 0 would wake the caller too
  // soon; at 300 ms the frame goes out and the wait is -1, nothing pending. In the first case the
  // download is written out in digits: it is kW1 under transport key 3, so the expected frame uses
  // the default work key.
  const Case cases[] = {
      {"entry read: the example's download, a typed password, close",
       {},
       {from_pc(kOpen1 + "\033[/485E813540F0AB40503"), types("1234"), from_pc(kClose)},
       {"open 1", "download index 3 (read 1)", kWaits, type_for(1), frame("1234"), "reply \"1234\"", "close"}},
      {"retry read under transport key 0, the empty password",
       {},
       {from_pc(kOpen2 + download(0, kW2)), types("")},
       {"open 2", "download index 0 (read 1)", kWaits, type_for(1), frame("", kW2), "reply \"\""}},
      {"nine characters are refused, eight taken; a CR before the line end goes",
       {},
       {from_pc(kOpen1 + download(9)), types("123456789"), types("12345678\r")},
       {"open 1", "download index 9 (read 1)", kWaits, type_for(1),
        "password of 9 characters, at most 8: type it again", frame("12345678"), "reply \"12345678\""}},
      {"a typed password is quoted in the reply line",
       {},
       {from_pc(kOpen1 + download(2)), types("a\"b\033")},
       {"open 1", "download index 2 (read 1)", kWaits, type_for(1), frame("a\"b\033"), "reply \"a\\\"b\\x1b\""}},
      {"a line with no read waiting is ignored; an open alone starts none",
       {},
       {types("1234"), from_pc(kOpen1), types("1234")},
       {kNoRead, "open 1", kNoRead}},
      {"a download before any open is ignored and counts no read",
       {},
       {from_pc(download(5)), from_pc(kOpen1 + download(5)), types("9")},
       {"download index 5 ignored: not in input mode (no open)", "open 1", "download index 5 (read 1)", kWaits,
        type_for(1), frame("9"), "reply \"9\""}},
      {"close leaves input mode: the next download is ignored",
       {},
       {from_pc(kOpen1 + kClose + download(2)), types("1")},
       {"open 1", "close", "download index 2 ignored: not in input mode (no open)", kNoRead}},
      {"malformed downloads are named and leave the read in progress as it is",
       {},
       {from_pc(kOpen1 + download(1)), from_pc("\033[/40123456789abcdef03"), from_pc("\033[/40123456789ABCDEF10"),
        types("77")},
       {"open 1", "download index 1 (read 1)", kWaits, type_for(1),
        "download malformed: key digits are not uppercase hex: 0123456789abcdef",
        "download malformed: key index is not 00-09: 10", frame("77"), "reply \"77\""}},
      {"Esc on the PC (no close): the next open abandons the read, the new key counts",
       {},
       {from_pc(kOpen1 + download(4)), from_pc(kOpen2 + download(6, kW2)), types("ab")},
       {"open 1", "download index 4 (read 1)", kWaits, type_for(1), "read 1 abandoned", "open 2",
        "download index 6 (read 2)", kWaits, type_for(2), frame("ab", kW2), "reply \"ab\""}},
      {"a download abandons the read it finds, and starts the next",
       {},
       {from_pc(kOpen1 + download(4) + download(8, kW2)), types("z")},
       {"open 1", "download index 4 (read 1)", kWaits, type_for(1), "read 1 abandoned", "download index 8 (read 2)",
        kWaits, type_for(2), frame("z", kW2), "reply \"z\""}},
      {"close abandons a read; what is typed afterwards is ignored",
       {},
       {from_pc(kOpen1 + download(2)), from_pc(kClose), types("1")},
       {"open 1", "download index 2 (read 1)", kWaits, type_for(1), "read 1 abandoned", "close", kNoRead}},
      {"bytes of no command are named one by one",
       {},
       {from_pc("x\r" + kOpen1 + "\033[/5")},
       {"unexpected byte 78", "unexpected byte 0D", "open 1", "unexpected byte 1B", "unexpected byte 5B",
        "unexpected byte 2F", "unexpected byte 35"}},
      {"a scripted password goes 300 ms after its download; the wait rounds up, never wakes early",
       {.passwords = "abcd"},
       {wait_asked(), from_pc(kOpen1 + download(7)), wait_asked(), after_ms(299), wait_asked(), after_us(500),
        wait_asked(), after_us(500), wait_asked()},
       {"wait -1", "open 1", "download index 7 (read 1)", "wait 300", "wait 1", "wait 1", frame("abcd"),
        "reply \"abcd\"", "wait -1"}},
      {"a scripted password still to come when a close arrives is never sent",
       {.passwords = "abcd"},
       {from_pc(kOpen1 + download(7)), after_ms(100), from_pc(kClose), wait_asked(), after_ms(300)},
       {"open 1", "download index 7 (read 1)", "read 1 abandoned", "close", "wait -1"}},
      {"scripted passwords one per read (an empty one too), then typed ones",
       {.passwords = ",9"},
       {from_pc(kOpen1 + download(1)), after_ms(300), from_pc(kOpen2 + download(2, kW2)), after_ms(300),
        from_pc(kOpen2 + download(3)), types("x")},
       {"open 1", "download index 1 (read 1)", frame(""), "reply \"\"", "open 2", "download index 2 (read 2)",
        frame("9", kW2), "reply \"9\"", "open 2", "download index 3 (read 3)", kWaits, type_for(3), frame("x"),
        "reply \"x\""}},
      {"a stray byte ahead of read 1's frame, none for read 2",
       {.passwords = "a,b", .stray = "1,0"},
       {from_pc(kOpen1 + download(1)), after_ms(300), from_pc(kOpen2 + download(1)), after_ms(300)},
       {"open 1", "download index 1 (read 1)", frame("a", kW1, true), "reply \"a\" stray", "open 2",
        "download index 1 (read 2)", frame("b"), "reply \"b\""}},
      {"a zero in place of the last hex digit on every read",
       {.zero = "17"},
       {from_pc(kOpen1 + download(5)), types("ab"), from_pc(kOpen1 + download(5)), types("cd")},
       {"open 1", "download index 5 (read 1)", kWaits, type_for(1), frame("ab", kW1, false, 17), "reply \"ab\" zero 17",
        "open 1", "download index 5 (read 2)", kWaits, type_for(2), frame("cd", kW1, false, 17),
        "reply \"cd\" zero 17"}},
      {"a zero for read 2 only, at the STX",
       {.passwords = "a,b", .zero = ",0"},
       {from_pc(kOpen1 + download(0)), after_ms(300), from_pc(kOpen1 + download(0)), after_ms(300)},
       {"open 1", "download index 0 (read 1)", frame("a"), "reply \"a\"", "open 1", "download index 0 (read 2)",
        frame("b", kW1, false, 0), "reply \"b\" zero 0"}},
      {"stray and zero together: the zero counts in the frame, after the stray byte",
       {.stray = "1", .zero = "1"},
       {from_pc(kOpen1 + download(6)), types("pq")},
       {"open 1", "download index 6 (read 1)", kWaits, type_for(1), frame("pq", kW1, true, 1),
        "reply \"pq\" stray zero 1"}},
      {"a silent keypad answers no read, typed or scripted",
       {.passwords = "abcd", .silent = "1"},
       {from_pc(kOpen1 + download(3)), wait_asked(), after_ms(1000), types("abcd"), from_pc(kClose)},
       {"open 1", "download index 3 (read 1)", "silent (read 1)", "wait -1", kNoRead, "close"}},
      {"silent for read 2 only; read 3, past the passwords, waits for a line",
       {.passwords = "p,q", .silent = "0,1"},
       {from_pc(kOpen1 + download(1)), after_ms(300), from_pc(kOpen2 + download(1)), after_ms(300),
        from_pc(kOpen2 + download(1, kW2)), types("r")},
       {"open 1", "download index 1 (read 1)", frame("p"), "reply \"p\"", "open 2", "download index 1 (read 2)",
        "silent (read 2)", "open 2", "download index 1 (read 3)", kWaits, type_for(3), frame("r", kW2), "reply \"r\""}},
  };
  // Each case gets a keypad of its own, so read numbers start at 1 again and no input mode is
  // carried over.
  for (const Case &c : cases) EXPECT_EQ(run(c.options, c.steps), c.want) << c.name;
}

// The frame read back as keydemo reads it: hex digits to the block, DES
// decryption under the work key, and the block is the password with zero
// bytes after it.
TEST(Keypad, ReplyDecryptsToThePasswordUnderEveryTransportKey) {
  for (int k = 0; k < TRANSKEY_COUNT; ++k) {
    for (const std::string password : {"", "7", "abcd", "12345678"}) {
      uint8_t work[8];
      std::memcpy(work, kW2, 8);
      // Changes the upper half of the first byte only: 0xFE stays for k = 0, becomes 0xEE for k =
      // 1 and 0x6E for k = 9. The lowest bit is the parity bit, so a change there would not make a
      // new key.
      work[0] = static_cast<uint8_t>(work[0] ^ (k << 4));  // a key of its own for each index
      std::vector<uint8_t> sent;
      // With an empty script the read waits for a typed line, so the reply is sent during typed()
      // and the clock can stay at zero. The lines the keypad says are dropped, as only the bytes
      // matter here.
      keypad::Keypad pad(
          {}, transport_keys(), [&](uint8_t b) { sent.push_back(b); }, [](const std::string &) {});
      const std::string in = kOpen1 + download(k, work);
      pad.bytes(std::vector<uint8_t>(in.begin(), in.end()), Clock::time_point{});
      pad.typed(password);
      const std::string what = "index " + std::to_string(k) + " password \"" + password + "\"";
      // Stops here on a wrong length, because the digits are read by index up to sent[17].
      ASSERT_EQ(sent.size(), 18u) << what;
      EXPECT_EQ(sent[0], 0x02) << what;
      EXPECT_EQ(sent[1], 0x10) << what;
      uint8_t block[8];
      for (int i = 0; i < 8; ++i) {
        // A wrong character is reported but does not stop the test; the value made from it then
        // fails the comparison below as well.
        auto nibble = [&](uint8_t c) {
          EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << what << " byte " << c;
          return c <= '9' ? c - '0' : c - 'A' + 10;
        };
        // Digits start after the two leading bytes: byte 0 comes from sent[2] and sent[3], byte 7
        // from sent[16] and sent[17].
        block[i] = static_cast<uint8_t>(nibble(sent[2 + 2 * i]) << 4 | nibble(sent[3 + 2 * i]));
      }
      des_ctx dc;
      des_key(&dc, work);
      des_dec(&dc, block);
      des_clear(&dc);
      uint8_t want[8] = {};
      std::memcpy(want, password.data(), password.size());
      // All eight bytes are compared, so the zeros after a short password are checked too. As hex,
      // a failure shows the unprintable bytes.
      EXPECT_EQ(hex(block), hex(want)) << what;
    }
  }
}

// There is one item more than there are commas, and empty items are kept. So the empty list is one
// empty item, not none, which lets a script hold an empty password.
TEST(ReadScript, ListsSplitAtEveryComma) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {""}}, {"a", {"a"}}, {"a,,b", {"a", "", "b"}}, {",", {"", ""}}, {",x", {"", "x"}}, {"12,345", {"12", "345"}},
  };
  for (const auto &[list, items] : cases) EXPECT_EQ(keypad::split(list), items) << list;
}

// An option's item for reads 1 to 4 ("-" where it has none), and whether
// it counts as set.
TEST(ReadScript, OneValueForEveryReadOrOneItemEach) {
  struct Row {
    std::vector<const char *> sets;  // set() calls in order; "*" is set_all("1")
    std::string items, flags;
  };
  // An item without a comma counts for every read. With a comma, read n gets item n, and reads
  // past the end get none. ",5," splits into an empty item, "5" and an empty item; joined with
  // spaces, and "-" for read 4, that is " 5  -". Of the items here "1", "y" and "yes" count as
  // set; "0", "5", "Y", an empty item and a missing one do not.
  const Row rows[] = {
      {{}, "- - - -", "0000"},
      {{"1"}, "1 1 1 1", "1111"},
      {{"*"}, "1 1 1 1", "1111"},
      {{"0"}, "0 0 0 0", "0000"},
      {{"1,0"}, "1 0 - -", "1000"},
      {{",5,"}, " 5  -", "0000"},
      {{"y,yes,Y"}, "y yes Y -", "1100"},
      {{"1,0", "1"}, "1 1 1 1", "1111"},  // a later option wins whole
      {{"1", "0,1"}, "0 1 - -", "0100"},
      {{"0,1", "*"}, "1 1 1 1", "1111"},
  };
  for (const Row &r : rows) {
    // A new object for each row, with the row's calls made in order, so a row with two calls shows
    // that the second replaces the first and does not fill its gaps.
    keypad::PerRead p;
    std::string name;
    for (const char *s : r.sets) {
      if (std::string(s) == "*") {
        p.set_all("1");
      } else {
        p.set(s);
      }
      name += std::string(s) + " ";
    }
    std::string items, flags;
    // Reads count from 1. Four are asked for, one more than the longest list here, to show what
    // happens past its end.
    for (int n = 1; n <= 4; ++n) {
      const std::optional<std::string> v = p.at(n);
      // Keeps an empty item apart from a missing one: the first adds nothing between the spaces,
      // the second a "-".
      items += (n > 1 ? " " : "") + (v ? *v : "-");
      flags += keypad::flag_at(p, n) ? '1' : '0';
    }
    EXPECT_EQ(items, r.items) << name;
    EXPECT_EQ(flags, r.flags) << name;
  }
}

}  // namespace
