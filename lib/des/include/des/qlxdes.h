// QLXDES: the Data Encryption Standard (FIPS 46-3) on single 8-byte blocks,
// electronic codebook use, for the keypad's work key and password block.
//
// How it works: all bit-by-bit work happens once per key.  deskey() selects
// the 56 key bits (PC-1), rotates the two 28-bit halves per round and picks
// the 48 round key bits (PC-2) into a raw schedule of two 24-bit words per
// round; cookey() regroups each round's eight 6-bit groups so that a round
// needs only shifts, masks and table lookups.  The eight S-boxes merged with
// the permutation P (and rotated left by one bit, matching the rotated block
// halves inside desfunc) are the tables SP1..SP8, computed at compile time
// from the standard's S-box and P tables.  The initial and final permutations
// are sequences of masked swaps.
//
// Bit order: byte 0 of a key or block, most significant bit first, holds bits
// 1 to 8 of the standard.  The low bit of every key byte (parity) is ignored.
//
// des_key() works through the one global schedule KnL, so two key
// preparations must not overlap; des_enc() / des_dec() touch only their
// context and the 8 bytes they are given.
#pragma once

#include <array>
#include <cstdint>

struct des_ctx {
  uint32_t ek[32];  // encryption schedule: 16 round keys, two prepared words each
  uint32_t dk[32];  // decryption schedule: the same round keys in reverse order
};

// Scratch schedule where deskey() leaves its result.  des_key() wipes it once
// it has copied it out.
extern uint32_t KnL[32];

extern const uint16_t bytebit[8];
extern const uint32_t bigbyte[24];
extern const uint8_t pc1[56];
extern const uint8_t totrot[16];
extern const uint8_t pc2[48];

using des_sp_table = std::array<uint32_t, 64>;
extern const des_sp_table SP1, SP2, SP3, SP4, SP5, SP6, SP7, SP8;

// Round keys of `key` into KnL: encryption order for edf 0, decryption order
// for edf 1.
void deskey(const uint8_t *key, int16_t edf);
// Raw schedule (32 words of 24 bits) to the prepared form, loaded into KnL.
void cookey(const uint32_t *raw1);
void usekey(const uint32_t *from);  // 32 words into KnL
void cpkey(uint32_t *into);         // KnL into 32 words
// 8 bytes <-> two words, most significant byte first.
void scrunch(const uint8_t *outof, uint32_t *into);
void unscrun(const uint32_t *outof, uint8_t *into);
// Enciphers the two words at `block` in place with the 32-word schedule.
void desfunc(uint32_t *block, const uint32_t *keys);

// Both schedules of `dc` from the 8-byte `key`.
void des_key(des_ctx *dc, const uint8_t *key);
// Encrypt / decrypt the 8 bytes at `data` in place.
void des_enc(const des_ctx *dc, uint8_t *data);
void des_dec(const des_ctx *dc, uint8_t *data);
// Wipe both schedules (key material) of `dc`.
void des_clear(des_ctx *dc);

// The same for callers that keep keys and blocks as characters.
inline void des_key(des_ctx *dc, const char *key) { des_key(dc, reinterpret_cast<const uint8_t *>(key)); }
inline void des_enc(const des_ctx *dc, char *data) { des_enc(dc, reinterpret_cast<uint8_t *>(data)); }
inline void des_dec(const des_ctx *dc, char *data) { des_dec(dc, reinterpret_cast<uint8_t *>(data)); }
