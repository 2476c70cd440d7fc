/*
 * Asks the kernel for the tty's termios2; a failed ioctl gives 0.
 */
#include "termios2_peek.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

uint32_t slave_output_rate(int fd) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}
