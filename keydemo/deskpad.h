// The PC side of the DES PIN keypad's protocol: four escape commands and
// one 18-byte reply frame that carries the password, encrypted.
//
//   open (entry)  ESC [ / 1        open (retry)  ESC [ / 2
//   close         ESC [ / 3        key download  ESC [ / 4, 18 hex digits
//   reply         STX, 0x10, 16 hex digits (the password block)
//
// How it works: KEYPAD_GetPassStr is one password read.  It opens the
// keypad, makes a fresh work key (8 bytes from the operating system's random
// source) and a transport key index drawn uniformly from 0-9, sends the work
// key encrypted under that transport key with the index, then waits for 18
// reply bytes, for Esc on the PC keyboard or for the time-out (counter 0 of
// the tick counters).  Between passes that found nothing it sleeps in
// WaitForEvent, which a received byte, a key or a tick ends.  The password
// block is decrypted under the work key and handed over up to its first zero
// byte (at most 8 characters).  Every copy of key material the read makes
// (work key, schedules, the decrypted block) is wiped before it returns, or
// as a break unwinds it.
//
// The receive ring is emptied once the download has gone out and counter 0
// has started, right before the wait: bytes the keypad sent until then (an
// acknowledgement of the open or of the download, a stale reply) are
// dropped, so they cannot shift the reply frame.  Nothing of the reply is
// lost that way, since a keypad replies only once its user has typed the
// password.
#pragma once

#include <cstdint>

#include "des/transkeys.h"

// The transport keys shared with the keypad: entry k at 9 * k, 8 characters
// and a zero.  Filled from the keys file at start-up (TRANSKEYS_Load); wiped
// as the program ends.
extern char TransKeySets[TRANSKEY_TABLE_SIZE];

constexpr int KEYPAD_REPLY_LEN = 18;

// "\033[/1" for way 1, "\033[/2" for any other way.
void KEYPAD_Open(int16_t InWay);
// "\033[/3".
void KEYPAD_Close();
// "\033[/4", then the zero-terminated `InKey` (the 18 hex digits).
void KEYPAD_DownLoadKey(const char *InKey);

// One password read.  `Str` must hold 9 bytes.  0: the password is in Str;
// -1: Esc on the PC keyboard; -2: time-out (TimeOut seconds, as
// TimeOut * 18.2 ticks); -3: 18 bytes that are no valid frame (STX, 0x10,
// then 16 hex digits "0"-"9", "A"-"F" or "a"-"f"; any other byte rejects
// it).  Str is unchanged on every failure.  The close command is sent after
// 0 and -3.  Each command goes out whole: a break that comes while one is
// being sent is raised after its last byte, at the read's next wait or
// poll (the program's close command then follows it on the wire).
int16_t KEYPAD_GetPassStr(int16_t InWay, int16_t TimeOut, char *Str);

// 0-15 as an uppercase hex digit.
uint8_t Hex2Asc(uint8_t c);
// A hex digit ("0"-"9", "A"-"F", "a"-"f") as its value; any other character
// as it is.
uint8_t Asc2Hex(uint8_t c);
