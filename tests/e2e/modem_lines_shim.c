/* Modem lines for a pseudo-terminal, for a serial server under test.
 *
 * Loaded into ser2net with LD_PRELOAD, it stands in for the modem-line
 * ioctls a pseudo-terminal refuses (TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC
 * fail there with ENOTTY), so the server drives and reads lines as it
 * would on a serial device:
 * - DTR and RTS as the server sets them are kept here, and each change is
 *   appended to the file QLX_SHIM_LOG as a line "DTR=d RTS=r";
 * - a break the server starts or ends (TIOCSBRK, TIOCCBRK, TCSBRK,
 *   TCSBRKP) goes to the device as asked and is logged as "break on",
 *   "break off" or "break";
 * - the inputs the server reads are those named in the file
 *   QLX_SHIM_INPUTS ("cts dsr dcd ri", any of them), read at every read;
 * - the frame the server gives the device (TCSETS and its termios2 kin) is
 *   logged when it changes, as "frame CS8 PARENB=1 PARODD=0 CSTOPB=0",
 *   since a pseudo-terminal drops the parity it is given.
 * A descriptor that has modem lines of its own is left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, void *);

static int lines = TIOCM_DTR | TIOCM_RTS;

static void note(const char *text) {
  const char *path = getenv("QLX_SHIM_LOG");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t w = write(fd, text, strlen(text));
  (void)w;
  close(fd);
}

static int inputs(void) {
  const char *path = getenv("QLX_SHIM_INPUTS");
  char buf[128] = "";
  if (path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ssize_t n = read(fd, buf, sizeof buf - 1);
      buf[n > 0 ? n : 0] = 0;
      close(fd);
    }
  }
  return (strstr(buf, "cts") ? TIOCM_CTS : 0) | (strstr(buf, "dsr") ? TIOCM_DSR : 0) |
         (strstr(buf, "dcd") ? TIOCM_CAR : 0) | (strstr(buf, "ri") ? TIOCM_RNG : 0);
}

static void set_lines(int value) {
  value &= TIOCM_DTR | TIOCM_RTS;
  if (value == lines) return;
  lines = value;
  char text[32];
  snprintf(text, sizeof text, "DTR=%d RTS=%d\n", (lines & TIOCM_DTR) != 0, (lines & TIOCM_RTS) != 0);
  note(text);
}

// TCSETS, TCSETSW, TCSETSF and TCSETS2, TCSETSW2, TCSETSF2 ('T' 0x2B-0x2D):
// all start with the input, output and control flags.
static int sets_frame(unsigned long request) {
  const unsigned long low = request & 0xFFFF;
  return low == 0x5402 || low == 0x5403 || low == 0x5404 || low == 0x542B || low == 0x542C || low == 0x542D;
}

static void note_frame(const void *arg) {
  static char last[80];
  const tcflag_t cflag = ((const tcflag_t *)arg)[2];
  static const int kSizes[4] = {5, 6, 7, 8};
  char text[80];
  snprintf(text, sizeof text, "frame CS%d PARENB=%d PARODD=%d CSTOPB=%d\n", kSizes[(cflag & CSIZE) >> 4],
           (cflag & PARENB) != 0, (cflag & PARODD) != 0, (cflag & CSTOPB) != 0);
  if (strcmp(text, last) == 0) return;
  strcpy(last, text);
  note(text);
}

int ioctl(int fd, unsigned long request, ...) {
  static ioctl_fn real;
  if (!real) real = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  const int modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  if (request == TIOCSBRK) note("break on\n");
  if (request == TIOCCBRK) note("break off\n");
  if (request == TCSBRK || request == TCSBRKP) note("break\n");
  if (sets_frame(request) && arg) note_frame(arg);
  const int r = real(fd, request, arg);
  if (!modem || r == 0 || (errno != ENOTTY && errno != EINVAL) || !isatty(fd)) return r;
  int *bits = (int *)arg;
  switch (request) {
    case TIOCMGET: *bits = lines | inputs(); break;
    case TIOCMSET: set_lines(*bits); break;
    case TIOCMBIS: set_lines(lines | *bits); break;
    case TIOCMBIC: set_lines(lines & ~*bits); break;
  }
  errno = 0;
  return 0;
}
