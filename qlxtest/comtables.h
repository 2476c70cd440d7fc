// The constant tables behind COMPORT's settings indexes and the driver state
// that the receive interrupt shares with the program.
//
// Hardware tables (comport.cpp): divisor latch values, line control bits and
// the port table.  Label tables and settings keys (comset.cpp): what the
// dialog and the summary show and what the settings file calls each field.
// An index outside its table counts as 0, the first entry: SettingIndex()
// is the one place that rule lives; the driver applies it against the
// hardware tables, the summary and the dialog against the label tables, and
// reading the settings file against the label tables (see comset.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "formats/rate_slots.h"
#include "pc/dos.h"

constexpr int SettingIndex(int index, int count) { return index >= 0 && index < count ? index : 0; }

// ---- hardware tables ----------------------------------------------------------
constexpr int kBaudCount = 8;
constexpr int kDataBitsCount = 4;
constexpr int kParityCount = 5;
constexpr int kStopBitsCount = 2;
constexpr int kPortCount = 2;

extern const uint16_t BaudDivisor[kBaudCount];

// The rate slots: the rates of baud rate indexes 0 to 3, by default those
// of BaudDivisor (9600, 4800, 2400, 1200); `Rates=` in the settings file or
// --rates on the command line put others there (comset.cpp).  Every slot
// holds a rate the UART runs exactly, and its divisor is 115200 / rate;
// indexes 4 to 7 keep BaudDivisor's.
extern formats::RateSlots G_RateSlots;
void SetRateSlots(const formats::RateSlots &slots);  // the table and its labels
uint16_t BaudIndexDivisor(int index);                // index already inside the table
extern const uint8_t DataBitsLCR[kDataBitsCount];
extern const uint8_t ParityLCR[kParityCount];
extern const uint8_t StopBitsLCR[kStopBitsCount];

struct ComPortEntry {
  uint16_t PortBase;      // UART base I/O address
  uint8_t ComVector;      // interrupt vector of its IRQ line
  uint8_t PicEnableMask;  // AND mask that unmasks the line in the 8259
};
extern const ComPortEntry ComPortTable[kPortCount];

// UART register offsets and the 8259 ports.
constexpr uint16_t kUartData = 0;  // RBR / THR, divisor latch low
constexpr uint16_t kUartIER = 1;   // divisor latch high
constexpr uint16_t kUartLCR = 3;
constexpr uint16_t kUartMCR = 4;
constexpr uint16_t kUartLSR = 5;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;

// ---- driver state (one handler serves one port at a time) ---------------------
constexpr int kRxQueueSize = 1024;
extern int16_t CurPort;
extern pc::Isr OldComVector;
extern uint8_t OldPicMask;
extern uint8_t RxQueue[kRxQueueSize];
// Positions and count are single 16-bit cells: the handler and the program
// each touch them in one access (IQueue reads the count without disabling
// interrupts).
extern std::atomic<uint16_t> RxHead;
extern std::atomic<uint16_t> RxTail;
extern std::atomic<uint16_t> RxCount;
void ComReceiveISR();

// ---- label tables and settings keys --------------------------------------------
constexpr int kComPortLabels = 2;
constexpr int kBaudRateLabels = 4;
constexpr int kDataBitsLabels = 2;
constexpr int kParityLabels = 3;

extern const char *const C_ComPortStr[kComPortLabels];
// The rate slots in digits ("9600" ... "1200" by default), kept with them.
extern const char *const C_BaudRateStr[kBaudRateLabels];
extern const char *const C_DataBitsStr[kDataBitsLabels];
extern const char *const C_ParityStr[kParityLabels];

extern const char *const section;  // "ComSets"
// The four keys in the order of the fields PortIndex, BaudIndex,
// DataBitsIndex, ParityIndex; comport .. paritybits name its entries.
extern const char *const ComSetKeys[4];
extern const char *const &comport;
extern const char *const &baudrate;
extern const char *const &databits;
extern const char *const &paritybits;
// The key of the rate slots, beside the four; written only for a table
// other than the default, or over a `Rates=` the file already holds.
extern const char *const ratesKey;  // "Rates"
