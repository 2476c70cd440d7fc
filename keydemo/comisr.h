// keydemo's serial link: one 8250 UART (COM1 or COM2) with an interrupt-
// driven receive ring of 1024 bytes; sending polls the transmitter, one byte
// at a time.
//
// How it works: installation programs the UART (divisor, line control, DTR,
// RTS, OUT2, received-data interrupt), hooks the port's vector and unmasks
// its line in the 8259, saving the vector and the mask byte so removal can
// put both back.  The handler takes one byte per interrupt into the ring at
// Ri and sends end-of-interrupt; the main flow takes bytes at Rj.  Ring state
// changes only inside disable() / enable() or in the handler (which runs with
// the gate held), except Rc, which COM_IQueue reads in one access without
// disabling interrupts.  A byte that arrives while the ring holds 1024 bytes
// is dropped: Rc never exceeds 1024 and unread bytes are never overwritten.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/dos.h"

struct SERIAL_COM {
  uint16_t COM_PORT;     // UART base I/O address
  uint16_t COM_INT;      // interrupt vector of the port's line
  uint16_t COM_INTMASK;  // AND mask clearing the line's bit in the 8259 mask
  uint16_t SPEED;        // divisor latch value (115200 / baud)
  uint16_t DATA;         // line control register value
  uint16_t PAIRTY;       // recorded only
  uint16_t STOPBIT;      // recorded only
};

constexpr int COM_RECEBUF_SIZE = 1024;

extern SERIAL_COM S_COM[2];
extern int16_t COM_PORT_SEL;
extern int16_t SerialISRInstallFlag;
extern uint8_t INT_MASK;
extern pc::Isr ISR_OldSerialISR;
extern uint8_t ReceBuf[COM_RECEBUF_SIZE];
extern int16_t Ri;               // write position (handler)
extern int16_t Rj;               // read position (main flow)
extern std::atomic<int16_t> Rc;  // bytes waiting

// COM2 when ComSel is 1, COM1 for any other value; an installed link is
// removed first.
void COM_InstallSerialISR(int16_t ComSel, uint16_t Speed, uint16_t Sdata, uint16_t Pairty, uint16_t Stopbit);
void COM_RemoveSerialISR();
int16_t COM_IsInstallISR();

// Waits (without limit) for the transmitter, then sends the byte.
void COM_PutChar(uint8_t Pchar);
// The bytes of a zero-terminated string, without the zero.
void COM_Puts(const char *Ps);
inline void COM_Puts(const uint8_t *Ps) { COM_Puts(reinterpret_cast<const char *>(Ps)); }

int16_t COM_IQueue();
// The oldest waiting byte (0-255), or 0 when none waits.
int16_t COM_GetChar();
void COM_ReceBufClear();

void ISR_NewSerialISR();
