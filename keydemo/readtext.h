// What a password read gave, as the demo writes it after its prompt: the
// password when the read succeeded, else the failure in brackets.  The
// previous password is never shown in place of a failed read.
//
// The password is shown safely: a decrypted block is whatever the keypad's
// bytes deciphered to, and a control byte in it (a carriage return, a line
// feed, a backspace) written to the console would move the cursor and
// overwrite the prompt; each byte below 0x20 and 0x7F is shown as ".".  Only
// the shown form changes; comparisons use the password as it is.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest text with its terminating zero: "(bad reply)".
constexpr size_t READTEXT_SIZE = 12;

// Into `text` (READTEXT_SIZE bytes): for Result 0 the first 8 characters of
// the zero-terminated `Str` in their shown form; for -1 "(cancelled)", -2
// "(no reply)", -3 "(bad reply)".  The caller wipes `text` once written out.
void READ_ResultText(int16_t Result, const char *Str, char *text);
