// The output rate of a tty as termios2 reports it (any rate, not only the
// Bnnn constants).  Kept apart: <asm/termbits.h> clashes with <termios.h>.
#pragma once

#include <cstdint>

uint32_t slave_output_rate(int fd);
