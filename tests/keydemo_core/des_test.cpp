// DES against the known-answer vectors and against OpenSSL's DES.
#include <openssl/des.h>

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "des/qlxdes.h"

namespace {

using Block = std::array<uint8_t, 8>;

// Takes two hex digits per byte, first pair first: "0123456789ABCDEF" gives b[0] = 0x01 and b[7] =
// 0xEF. Digits after the sixteenth are not looked at. A string of 14 digits or fewer ends in an
// exception from substr or stoul, so a truncated vector cannot pass as zero bytes.
Block from_hex(const std::string &hex) {
  Block b{};
  for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return b;
}

std::string to_hex(const Block &b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

struct Kat {
  Block key, plain, cipher;
  std::string family;
};

// Blank lines and lines starting with '#' are skipped; the others hold key, plain, cipher and
// family separated by tabs, with family taking the rest of the line. A file that cannot be opened
// gives an empty list and no error here, so the caller has to check the count.
std::vector<Kat> load_kats() {
  std::ifstream in(KEYDEMO_DES_KAT);
  std::vector<Kat> kats;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, plain, cipher, family;
    std::getline(fields, key, '\t');
    std::getline(fields, plain, '\t');
    std::getline(fields, cipher, '\t');
    std::getline(fields, family);
    kats.push_back({from_hex(key), from_hex(plain), from_hex(cipher), family});
  }
  return kats;
}

// The reference answer. Input and output go through DES_cblock copies, so the caller's blocks stay
// as they are.
Block openssl_ecb(const Block &key, const Block &in, bool encrypt) {
  DES_cblock k;
  std::memcpy(k, key.data(), 8);
  DES_key_schedule ks;
  // The unchecked call takes keys with wrong parity and weak keys, which the checked one refuses.
  // Both kinds are needed: random keys rarely have odd parity in all eight bytes, and one test is
  // about weak keys.
  DES_set_key_unchecked(&k, &ks);
  DES_cblock i, o;
  std::memcpy(i, in.data(), 8);
  DES_ecb_encrypt(&i, &o, &ks, encrypt ? DES_ENCRYPT : DES_DECRYPT);
  Block out;
  std::memcpy(out.data(), o, 8);
  return out;
}

// The block is a by-value parameter because des_enc works in place: the copy is encrypted and
// returned, and the caller's plaintext is still there to compare with.
Block enc(const Block &key, Block data) {
  des_ctx dc;
  des_key(&dc, key.data());
  des_enc(&dc, data.data());
  return data;
}

Block dec(const Block &key, Block data) {
  des_ctx dc;
  des_key(&dc, key.data());
  des_dec(&dc, data.data());
  return data;
}

TEST(Des, KnownAnswersBothWays) {
  const std::vector<Kat> kats = load_kats();
  // Checked first, since the loop below would pass without testing anything on an empty list.
  ASSERT_EQ(kats.size(), 271u) << "test data " KEYDEMO_DES_KAT;
  for (const Kat &k : kats) {
    EXPECT_EQ(to_hex(enc(k.key, k.plain)), to_hex(k.cipher)) << k.family << " key " << to_hex(k.key);
    EXPECT_EQ(to_hex(dec(k.key, k.cipher)), to_hex(k.plain)) << k.family << " key " << to_hex(k.key);
  }
}

TEST(Des, RandomKeysAndBlocksEqualOpenSsl) {
  // A fixed seed gives the same keys and blocks on each run, so a failure can be repeated.
  std::mt19937_64 rng(0x51C0FFEEu);
  auto random_block = [&rng] {
    Block b;
    uint64_t v = rng();
    // The byte order of the host decides how v lands in the block, which does no harm: both
    // implementations get the same bytes.
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  int mismatches = 0;
  // Stops after ten mismatches, as a broken cipher would otherwise report 100000 failures.
  for (int n = 0; n < 100000 && mismatches < 10; ++n) {
    const Block key = random_block();
    const Block plain = random_block();
    des_ctx dc;
    des_key(&dc, key.data());
    Block c = plain;
    des_enc(&dc, c.data());
    Block p = c;
    des_dec(&dc, p.data());
    // The plaintext is also decrypted as if it were ciphertext. The round trip alone would not do:
    // an encryption and a decryption that are wrong in matching ways still undo each other.
    Block d = plain;
    des_dec(&dc, d.data());
    const bool ok = c == openssl_ecb(key, plain, true) && p == plain && d == openssl_ecb(key, plain, false);
    if (!ok) {
      ++mismatches;
      ADD_FAILURE() << "key " << to_hex(key) << " block " << to_hex(plain) << ": enc " << to_hex(c) << " dec(enc) "
                    << to_hex(p) << " dec " << to_hex(d);
    }
  }
}

TEST(Des, ParityBitsAreIgnored) {
  std::mt19937 rng(7);
  for (int n = 0; n < 200; ++n) {
    Block key, other;
    for (size_t i = 0; i < 8; ++i) {
      key[i] = static_cast<uint8_t>(rng());
      // Flips the lowest bit of a byte or leaves it, at random: 0x12 becomes 0x13 or stays 0x12.
      // That is the parity bit, so both keys are the same DES key.
      other[i] = static_cast<uint8_t>(key[i] ^ (rng() & 1));
    }
    des_ctx a, b;
    des_key(&a, key.data());
    des_key(&b, other.data());
    // Both contexts start uninitialised, so comparing them whole also requires that des_key writes
    // each byte of them.
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << to_hex(key) << " vs " << to_hex(other);
    const Block plain = from_hex("0123456789ABCDEF");
    EXPECT_EQ(enc(key, plain), enc(other, plain));
  }
}

TEST(Des, DecryptionScheduleIsTheEncryptionScheduleReversed) {
  des_ctx dc;
  const Block key = from_hex("133457799BBCDFF1");
  des_key(&dc, key.data());
  for (int i = 0; i < 16; ++i) {
    // Each round has two words. The rounds run backwards in dk, but the two words keep their
    // order: for i = 0, dk[30] and dk[31] must equal ek[0] and ek[1].
    EXPECT_EQ(dc.dk[2 * (15 - i)], dc.ek[2 * i]) << "round " << i;
    EXPECT_EQ(dc.dk[2 * (15 - i) + 1], dc.ek[2 * i + 1]) << "round " << i;
  }
  // deskey leaves its result in KnL; des_key wipes it after copying.
  deskey(key.data(), 0);
  // KnL is shared and the next deskey call overwrites it, so each mode is compared before the
  // other is run: mode 0 gives the encryption words, mode 1 the decryption words.
  EXPECT_EQ(std::memcmp(KnL, dc.ek, sizeof KnL), 0);
  deskey(key.data(), 1);
  EXPECT_EQ(std::memcmp(KnL, dc.dk, sizeof KnL), 0);
  // Run last, while KnL still holds the words of the deskey call above, so the zeros found
  // afterwards come from des_key.
  des_key(&dc, key.data());
  for (uint32_t w : KnL) EXPECT_EQ(w, 0u);
}

TEST(Des, WeakAndSemiWeakKeysAreAccepted) {
  // A weak key is its own inverse; a semi-weak pair undo each other.
  const char *weak[] = {"0101010101010101", "FEFEFEFEFEFEFEFE", "E0E0E0E0F1F1F1F1", "1F1F1F1F0E0E0E0E"};
  const char *semi_weak[][2] = {
      {"011F011F010E010E", "1F011F010E010E01"}, {"01E001E001F101F1", "E001E001F101F101"},
      {"01FE01FE01FE01FE", "FE01FE01FE01FE01"}, {"1FE01FE00EF10EF1", "E01FE01FF10EF10E"},
      {"1FFE1FFE0EFE0EFE", "FE1FFE1FFE0EFE0E"}, {"E0FEE0FEF1FEF1FE", "FEE0FEE0FEF1FEF1"},
  };
  const Block plain = from_hex("4E6F772069732074");
  for (const char *k : weak) {
    const Block key = from_hex(k);
    const Block c = enc(key, plain);
    EXPECT_EQ(c, openssl_ecb(key, plain, true)) << k;
    // All round keys of a weak key are equal, so its schedule reads the same in reverse and a
    // second encryption is a decryption.
    EXPECT_EQ(enc(key, c), plain) << k;
  }
  for (const auto &pair : semi_weak) {
    const Block k1 = from_hex(pair[0]);
    const Block k2 = from_hex(pair[1]);
    const Block c = enc(k1, plain);
    EXPECT_EQ(c, openssl_ecb(k1, plain, true)) << pair[0];
    // The schedule of k2 is that of k1 in reverse, so encrypting under k2 takes back what k1 did.
    EXPECT_EQ(enc(k2, c), plain) << pair[0] << " / " << pair[1];
  }
}

TEST(Des, TouchesExactlyTheEightBytesGiven) {
  des_ctx dc;
  des_key(&dc, from_hex("0123456789ABCDEF").data());
  std::array<uint8_t, 20> buf;
  buf.fill(0xA5);
  buf[8] = 7;  // a key index kept behind the block
  des_enc(&dc, buf.data());
  EXPECT_EQ(buf[8], 7);
  // Starts at 9 because byte 8 holds the 7, checked on its own.
  for (size_t i = 9; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xA5) << i;
  des_dec(&dc, buf.data());
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(buf[i], 0xA5) << i;
  EXPECT_EQ(buf[8], 7);
}

TEST(Des, BlockWordsAreBigEndian) {
  const Block b = from_hex("0123456789ABCDEF");
  uint32_t w[2];
  // Byte 0 becomes the top byte of w[0] and byte 4 the top byte of w[1], whatever the byte order
  // of the host.
  scrunch(b.data(), w);
  EXPECT_EQ(w[0], 0x01234567u);
  EXPECT_EQ(w[1], 0x89ABCDEFu);
  Block back{};
  unscrun(w, back.data());
  EXPECT_EQ(back, b);
}

TEST(Des, ConstantTables) {
  // The standard's shift schedule, summed.
  const int shifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
  int sum = 0;
  for (int i = 0; i < 16; ++i) {
    sum += shifts[i];
    // The sums run 1, 2, 4, 6 and so on up to 28, a full turn of a 28-bit key half.
    EXPECT_EQ(totrot[i], sum) << i;
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytebit[i], 0x80 >> i);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(bigbyte[i], 0x800000u >> i);
  // PC-1 drops exactly the eight parity bits; PC-2 drops eight of 56.
  std::array<int, 64> used{};
  for (uint8_t b : pc1) ++used[b];
  // Bits count from the top of each byte, as in bytebit, so b % 8 == 7 is the lowest bit, the
  // parity bit. The other 56 must each appear once.
  for (int b = 0; b < 64; ++b) EXPECT_EQ(used[b], b % 8 == 7 ? 0 : 1) << b;
  std::array<int, 56> picked{};
  for (uint8_t b : pc2) ++picked[b];
  int dropped = 0;
  for (int c : picked) {
    // No bit picked twice and eight left out of 56 means 48 different bits, the size of a round
    // key.
    EXPECT_LE(c, 1);
    dropped += c == 0;
  }
  EXPECT_EQ(dropped, 8);
}

}  // namespace
