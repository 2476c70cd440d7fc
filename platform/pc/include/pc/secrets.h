// What a program needs from the operating system to keep secrets: the place
// of a user's private setting file, reading such a file only when nobody but
// its owner can read or change it, unpredictable random bytes, and a wipe of
// what a secret leaves in memory.
//
// How it works: implemented on the host side (platform/host/secrets.cpp),
// but for wipe_secret, which needs nothing of the operating system and is
// defined here, so that code linked without the host (the DES module and its
// tests) wipes the same way.
// The file is opened without following it into a device or a pipe (anything
// but a regular file is refused), its owner and permission bits are checked
// on the open descriptor, so what is checked is what is read, and it is read
// into the caller's buffer, never into storage of the platform's own.  Random bytes
// come from the kernel's random source (getrandom), never from a seeded
// generator.
#pragma once

#include <cstddef>
#include <string>

namespace pc {

// Zero `n` bytes at `p`: the stores are volatile, so the compiler keeps them
// even where the storage is never read again (a buffer about to go out of
// scope, a key about to be freed), which a plain memset does not promise.
// Safe in a signal handler and on a crash path: no allocation, no call out.
inline void wipe_secret(void *p, size_t n) {
  volatile unsigned char *b = static_cast<volatile unsigned char *>(p);
  while (n--) *b++ = 0;
}

// Wipes the `n` bytes at `p` when it goes, on every way out of its scope:
// a return, exit() for one at namespace scope, and a break, which unwinds
// the program (pc::Break).  Declared right after the buffer it wipes, so it
// goes first.
class Wiper {
 public:
  Wiper(void *p, size_t n) : p_(p), n_(n) {}
  ~Wiper() { wipe_secret(p_, n_); }
  Wiper(const Wiper &) = delete;
  Wiper &operator=(const Wiper &) = delete;

 private:
  void *p_;
  size_t n_;
};

// The setting file named by the environment variable `env_name` when it is
// set and not empty; otherwise `relative` under $XDG_CONFIG_HOME (an absolute
// path), else under ~/.config.  Empty when no home directory is known.
std::string user_setting_path(const char *env_name, const char *relative);

// Read the whole regular file `path` into `buffer` (`capacity` bytes; its
// size in `*size`).  Refused, with false and the reason in `*fault`: a file
// that cannot be opened (missing, no permission), is not a regular file, is
// owned by another user than the one the program runs as (for a link: its
// target), can be read or written by its group or by others, or holds more
// than `capacity` bytes.  On false nothing of the file stays in `buffer`.
bool read_private_file(const std::string &path, char *buffer, size_t capacity, size_t *size, std::string *fault);

// Fill `buffer` with `size` bytes from the operating system's random source.
// Ends the program with a message if the source fails (it cannot on a
// working system).
void random_bytes(void *buffer, size_t size);

}  // namespace pc
