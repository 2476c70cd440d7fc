// The demo's password flows: F1 and F2 (one read in entry or retry mode) and
// F3 (KeyPad_DemoTest: a password typed on the PC compared with the
// keypad's, with up to three retries).
//
// How it works: every read writes its prompt, then what the read gave
// (READ_ResultText): the password, or the failure in brackets.  The buffer a
// read fills is wiped before the read, so a failed read never leaves the
// previous password behind, and in F3 a failed read is a mismatch.  Each
// password buffer has its wiper beside it, so a break that unwinds a flow
// from inside a read or the editor wipes what the flow holds.
#pragma once

#include <cstdint>

// F1 (way 1, "Enter password(1): ") and F2 (way 2, "Enter password(2): ").
void DEMO_ReadPassword(int16_t InWay);
// F3.
void KeyPad_DemoTest();
