// COMPORT: the serial port of qlxtest, one 8250 UART driven through its
// registers with an interrupt-driven 1024-byte receive queue and polled
// sending; its settings are indexes into constant tables, read from and
// written to the settings file, chosen in the settings dialog.
#pragma once

#include <cstdint>

class COMPORT {
 public:
  int16_t PortIndex;      // 0 = COM1, 1 = COM2
  int16_t BaudIndex;      // into BaudDivisor, 0 to 7
  int16_t DataBitsIndex;  // into DataBitsLCR, 0 to 3
  int16_t ParityIndex;    // into ParityLCR, 0 to 4
  int16_t StopBitsIndex;  // into StopBitsLCR, 0 or 1
  int16_t IsOpen;         // 1 while the receive interrupt is installed

  COMPORT();
  ~COMPORT();

  void Open(int port, int baud, int databits, int parity, int stopbits);
  void Open();
  void Reopen();
  void Close();
  void Install_COMISR();
  void Remove_COMISR();

  void PutChar(int c);
  void PutStr(const char *s);
  int IQueue();
  int GetChar();

  // settings
  void ReadIniFile(const char *filename);
  void WriteIniFile(const char *filename);
  void SetComWin();
  void GetComSetStr(char *buffer);
};

int SetComWinButton(int value);

extern COMPORT COM;
