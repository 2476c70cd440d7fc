/*
 * Enciphers and deciphers 8-byte blocks with table lookups, after preparing each key once. des_key
 * runs deskey once per direction; deskey builds raw round keys, cookey regroups them and usekey
 * puts them in the shared KnL, from which cpkey copies them into the context. des_enc and des_dec
 * then differ only in the schedule they pass to des_block, with scrunch and unscrun turning bytes
 * into words and back. A context must have gone through des_key before a block is processed with
 * it.
 */
#include "des/qlxdes.h"

#include <bit>
#include <cstddef>

#include "pc/secrets.h"

namespace {

// ---- The standard's tables (FIPS 46-3), as printed there: bits from 1. ----

// S-boxes: 4 rows of 16, row from the first and last input bits, column from
// the middle four.
// clang-format off
constexpr uint8_t kSBox[8][64] = {
    {14, 4,  13, 1,  2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0,  7,
     0,  15, 7,  4,  14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3,  8,
     4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5,  0,
     15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0,  1,  10, 6,  9,  11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8,  12, 6,  9,  3,  2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3,  4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15,
     13, 8,  11, 5,  6,  15, 0,  3,  4,  7,  2,  12, 1,  10, 14, 9,
     10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14, 5,  2,  8,  4,
     3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9,  8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3,  0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7,  12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,
     13, 0,  11, 7,  4,  9,  1,  10, 14, 3,  5,  12, 2,  15, 8,  6,
     1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,  0,  5,  9,  2,
     6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8,  10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};
// clang-format on

// Permutation P: output bit i is input bit kP[i - 1].
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Bit n (1 = most significant) of a 32-bit word.
constexpr uint32_t word_bit(int n) { return 1u << (32 - n); }

// SP table of S-box `box` (0-7): the box's output for each 6-bit input, at
// the box's four output positions, through P, rotated left by one.
constexpr des_sp_table make_sp(int box) {
  // For box 0 and x = 0x25, row is 3 and col is 2, so out is 8 and before_p is 0x80000000, bit 1.
  // P sends bit 1 to bit 9, giving 0x00800000, and the rotation makes the entry 0x01000000.
  des_sp_table table{};
  for (unsigned x = 0; x < 64; ++x) {
    const unsigned row = ((x >> 4) & 2) | (x & 1);
    const unsigned col = (x >> 1) & 0xF;
    const uint32_t out = kSBox[box][row * 16 + col];
    // Each box gets its own four bits, shift 28 for box 0 down to 0 for box 7. P keeps them apart,
    // so a round may join the eight lookups with OR.
    const uint32_t before_p = out << (28 - 4 * box);
    uint32_t after_p = 0;
    for (int i = 1; i <= 32; ++i) {
      if (before_p & word_bit(kP[i - 1])) after_p |= word_bit(i);
    }
    table[x] = std::rotl(after_p, 1);
  }
  return table;
}

}  // namespace

uint32_t KnL[32];

const uint16_t bytebit[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

const uint32_t bigbyte[24] = {0x800000, 0x400000, 0x200000, 0x100000, 0x080000, 0x040000, 0x020000, 0x010000,
                              0x008000, 0x004000, 0x002000, 0x001000, 0x000800, 0x000400, 0x000200, 0x000100,
                              0x000080, 0x000040, 0x000020, 0x000010, 0x000008, 0x000004, 0x000002, 0x000001};

// Permuted choice 1, key bit numbers from 0.
// clang-format off
const uint8_t pc1[56] = {56, 48, 40, 32, 24, 16, 8,  0,  57, 49, 41, 33, 25, 17,
                         9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35,
                         62, 54, 46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21,
                         13, 5,  60, 52, 44, 36, 28, 20, 12, 4,  27, 19, 11, 3};
// clang-format on

const uint8_t totrot[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

// Permuted choice 2, selection bit numbers from 0.
const uint8_t pc2[48] = {13, 16, 10, 23, 0,  4,  2,  27, 14, 5,  20, 9,  22, 18, 11, 3,
                         25, 7,  15, 6,  26, 19, 12, 1,  40, 51, 30, 36, 46, 54, 29, 39,
                         50, 44, 32, 47, 43, 48, 38, 55, 33, 52, 45, 41, 49, 35, 28, 31};

constexpr des_sp_table SP1 = make_sp(0);
constexpr des_sp_table SP2 = make_sp(1);
constexpr des_sp_table SP3 = make_sp(2);
constexpr des_sp_table SP4 = make_sp(3);
constexpr des_sp_table SP5 = make_sp(4);
constexpr des_sp_table SP6 = make_sp(5);
constexpr des_sp_table SP7 = make_sp(6);
constexpr des_sp_table SP8 = make_sp(7);

void deskey(const uint8_t *key, int16_t edf) {
  uint8_t pc1m[56];  // the 56 selected key bits
  uint8_t pcr[56];   // the same after the round's rotation
  uint32_t kn[32];   // raw schedule

  for (int j = 0; j < 56; ++j) {
    const int l = pc1[j];
    // A pc1 entry splits into byte and bit: 56 is byte 7, mask 0x80. Positions 7, 15, 23 and so on
    // up to 63 are absent from pc1, which is how parity is ignored.
    pc1m[j] = (key[l >> 3] & bytebit[l & 7]) ? 1 : 0;
  }
  for (int i = 0; i < 16; ++i) {
    // Decryption order fills the pairs from the back: round 0 goes to words 30 and 31 when edf is
    // not 0.
    const int m = edf == 0 ? 2 * i : 2 * (15 - i);
    const int n = m + 1;
    kn[m] = kn[n] = 0;
    for (int j = 0; j < 28; ++j) {
      // totrot holds the total rotation up to round i, so each round starts again from pc1m. Each
      // half wraps within itself: for i = 1 (total 2), j = 27 takes bit 1 and j = 55 takes bit 29.
      const int l = j + totrot[i];
      pcr[j] = l < 28 ? pc1m[l] : pc1m[l - 28];
    }
    for (int j = 28; j < 56; ++j) {
      const int l = j + totrot[i];
      pcr[j] = l < 56 ? pc1m[l] : pc1m[l - 28];
    }
    for (int j = 0; j < 24; ++j) {
      // The first 24 entries of pc2 pick from the first half only, the last 24 from the second, so
      // kn[m] and kn[n] each depend on one half.
      if (pcr[pc2[j]]) kn[m] |= bigbyte[j];
      if (pcr[pc2[j + 24]]) kn[n] |= bigbyte[j];
    }
  }
  cookey(kn);
  pc::wipe_secret(pc1m, sizeof pc1m);
  pc::wipe_secret(pcr, sizeof pcr);
  pc::wipe_secret(kn, sizeof kn);
}

void cookey(const uint32_t *raw1) {
  uint32_t dough[32];
  for (int i = 0; i < 16; ++i) {
    const uint32_t r0 = raw1[2 * i];
    const uint32_t r1 = raw1[2 * i + 1];
    // The first word gathers the 6-bit groups for boxes 1, 3, 5 and 7, the second those for 2, 4,
    // 6 and 8, each in the low six bits of a byte. Box 1's group moves from 0x00FC0000 to
    // 0x3F000000, where the round reads it with >> 24.
    dough[2 * i] =
        ((r0 & 0x00FC0000u) << 6) | ((r0 & 0x00000FC0u) << 10) | ((r1 & 0x00FC0000u) >> 10) | ((r1 & 0x00000FC0u) >> 6);
    dough[2 * i + 1] =
        ((r0 & 0x0003F000u) << 12) | ((r0 & 0x0000003Fu) << 16) | ((r1 & 0x0003F000u) >> 4) | (r1 & 0x0000003Fu);
  }
  usekey(dough);
  pc::wipe_secret(dough, sizeof dough);
}

void usekey(const uint32_t *from) {
  for (int i = 0; i < 32; ++i) KnL[i] = from[i];
}

void cpkey(uint32_t *into) {
  for (int i = 0; i < 32; ++i) into[i] = KnL[i];
}

void scrunch(const uint8_t *outof, uint32_t *into) {
  // Widening before the shift matters: a byte of 0x80 or more shifted by 24 as an int would reach
  // the sign bit. Bytes 01 23 45 67 give 0x01234567 on a host of either byte order.
  into[0] = (uint32_t{outof[0]} << 24) | (uint32_t{outof[1]} << 16) | (uint32_t{outof[2]} << 8) | uint32_t{outof[3]};
  into[1] = (uint32_t{outof[4]} << 24) | (uint32_t{outof[5]} << 16) | (uint32_t{outof[6]} << 8) | uint32_t{outof[7]};
}

void unscrun(const uint32_t *outof, uint8_t *into) {
  for (int w = 0; w < 2; ++w) {
    into[4 * w + 0] = static_cast<uint8_t>(outof[w] >> 24);
    into[4 * w + 1] = static_cast<uint8_t>(outof[w] >> 16);
    into[4 * w + 2] = static_cast<uint8_t>(outof[w] >> 8);
    into[4 * w + 3] = static_cast<uint8_t>(outof[w]);
  }
}

namespace {

// The block function, inlined into des_enc / des_dec.
[[gnu::always_inline]] inline void des_block(uint32_t &left, uint32_t &right, const uint32_t *keys) {
  uint32_t l = left;
  uint32_t r = right;
  uint32_t w;

  // Initial permutation.
  // clang-format off
  w = ((l >> 4) ^ r) & 0x0F0F0F0Fu; r ^= w; l ^= w << 4;
  // Each masked swap collects in w the bits in which two fields differ and XORs them into both,
  // which exchanges the fields. Here the high half of l trades with the low half of r: 0xAAAABBBB
  // and 0xCCCCDDDD become 0xDDDDBBBB and 0xCCCCAAAA.
  w = ((l >> 16) ^ r) & 0x0000FFFFu; r ^= w; l ^= w << 16;
  w = ((r >> 2) ^ l) & 0x33333333u; l ^= w; r ^= w << 2;
  w = ((r >> 8) ^ l) & 0x00FF00FFu; l ^= w; r ^= w << 8;
  // Rotating r first lines up the alternate bits, so the next swap needs no shift; l follows after
  // it. Both halves then enter the rounds rotated left by one, as the SP tables expect.
  r = std::rotl(r, 1);
  w = (l ^ r) & 0xAAAAAAAAu; l ^= w; r ^= w;
  l = std::rotl(l, 1);
  // clang-format on

#pragma GCC unroll 8
  for (int round = 0; round < 8; ++round) {
    uint32_t f;
    // The rotation by 4 brings the inputs of the odd boxes into byte position; r as it stands
    // already has those of the even ones. Together they stand in for a separate expansion step.
    w = std::rotr(r, 4) ^ *keys++;
    f = SP7[w & 0x3F] | SP5[(w >> 8) & 0x3F] | SP3[(w >> 16) & 0x3F] | SP1[(w >> 24) & 0x3F];
    w = r ^ *keys++;
    f |= SP8[w & 0x3F] | SP6[(w >> 8) & 0x3F] | SP4[(w >> 16) & 0x3F] | SP2[(w >> 24) & 0x3F];
    l ^= f;

    // The second round of the pass swaps the roles of l and r instead of moving them. Eight passes
    // of two rounds, two words each, use up all 32 schedule words.
    w = std::rotr(l, 4) ^ *keys++;
    f = SP7[w & 0x3F] | SP5[(w >> 8) & 0x3F] | SP3[(w >> 16) & 0x3F] | SP1[(w >> 24) & 0x3F];
    w = l ^ *keys++;
    f |= SP8[w & 0x3F] | SP6[(w >> 8) & 0x3F] | SP4[(w >> 16) & 0x3F] | SP2[(w >> 24) & 0x3F];
    r ^= f;
  }

  // Final permutation.
  // clang-format off
  r = std::rotr(r, 1);
  // The steps of the initial permutation run backwards from here, with l and r trading places.
  w = (l ^ r) & 0xAAAAAAAAu; l ^= w; r ^= w;
  l = std::rotr(l, 1);
  w = ((l >> 8) ^ r) & 0x00FF00FFu; r ^= w; l ^= w << 8;
  w = ((l >> 2) ^ r) & 0x33333333u; r ^= w; l ^= w << 2;
  w = ((r >> 16) ^ l) & 0x0000FFFFu; l ^= w; r ^= w << 16;
  w = ((r >> 4) ^ l) & 0x0F0F0F0Fu; l ^= w; r ^= w << 4;
  // clang-format on

  left = r;
  // The halves leave crossed, which is what lets the same rounds undo themselves under the
  // reversed schedule.
  right = l;
}

}  // namespace

void desfunc(uint32_t *block, const uint32_t *keys) { des_block(block[0], block[1], keys); }

void des_key(des_ctx *dc, const uint8_t *key) {
  deskey(key, 0);
  cpkey(dc->ek);
  deskey(key, 1);
  cpkey(dc->dk);
  pc::wipe_secret(KnL, sizeof KnL);
}

void des_enc(const des_ctx *dc, uint8_t *data) {
  uint32_t work[2];
  scrunch(data, work);
  des_block(work[0], work[1], dc->ek);
  unscrun(work, data);
}

void des_dec(const des_ctx *dc, uint8_t *data) {
  uint32_t work[2];
  scrunch(data, work);
  des_block(work[0], work[1], dc->dk);
  unscrun(work, data);
}

// sizeof *dc spans both schedules, 256 bytes; sizeof dc would be the size of a pointer.
void des_clear(des_ctx *dc) { pc::wipe_secret(dc, sizeof *dc); }
