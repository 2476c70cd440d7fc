// Input: one mode byte, then the file.  Mode bit 0 clear: the file is the
// bytes as given.  Set: the bytes are spread over a whole 10280-byte file
// (zero padded) and every record's data length is folded into 0..1024,
// except the record that mode bits 4-7 name (if below 10), which keeps its
// raw length; that way the fuzzer reaches accepted files as well as refused
// ones.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "qlxtest/hotkey.h"
#include "qlxtest/shell.h"
#include "qlxtest/testobj.h"
#include "tests/support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

pc::TestMachine *machine = nullptr;
std::string path;

uint16_t get16(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

Bytes shape(const uint8_t *data, size_t size) {
  if (size == 0) return {};
  const uint8_t mode = data[0];
  Bytes file(data + 1, data + size);
  if ((mode & 1) == 0) return file;
  file.resize(kHotKeyFileSize, 0);
  const int raw_record = mode >> 4;
  for (int r = 0; r < kHotKeyCount; ++r) {
    if (r == raw_record) continue;
    const size_t at = static_cast<size_t>(r) * kHotKeyRecordSize + 2;
    const uint16_t length = get16(file, at) % (kHotKeyDataSize + 1);
    file[at] = static_cast<uint8_t>(length & 0xFF);
    file[at + 1] = static_cast<uint8_t>(length >> 8);
  }
  return file;
}

bool acceptable(const Bytes &file) {
  if (file.size() < static_cast<size_t>(kHotKeyFileSize)) return false;
  for (int r = 0; r < kHotKeyCount; ++r) {
    const int16_t length = static_cast<int16_t>(get16(file, static_cast<size_t>(r) * kHotKeyRecordSize + 2));
    if (length < 0 || length > kHotKeyDataSize) return false;
  }
  return true;
}

void fill_sentinel() {
  for (int i = 0; i < kHotKeyCount; ++i) {
    HotKeys[i].HotKeyCode = static_cast<uint16_t>(0xA000 + i);
    HotKeys[i].DataLen = static_cast<int16_t>(i + 1);
    std::memset(HotKeys[i].DataBuf, 0xC0 + i, kHotKeyDataSize);
    HotKeys[i].StartPos = static_cast<int16_t>(20 * i);
    HotKeys[i].CurrPos = static_cast<int16_t>(i);
  }
}

bool table_is_sentinel() {
  for (int i = 0; i < kHotKeyCount; ++i) {
    if (HotKeys[i].HotKeyCode != 0xA000 + i || HotKeys[i].DataLen != i + 1) return false;
    for (int b = 0; b < kHotKeyDataSize; ++b) {
      if (HotKeys[i].DataBuf[b] != 0xC0 + i) return false;
    }
  }
  return true;
}

bool table_matches(const Bytes &file) {
  for (int i = 0; i < kHotKeyCount; ++i) {
    const size_t at = static_cast<size_t>(i) * kHotKeyRecordSize;
    if (HotKeys[i].HotKeyCode != get16(file, at)) return false;
    if (HotKeys[i].DataLen != static_cast<int16_t>(get16(file, at + 2))) return false;
    if (std::memcmp(HotKeys[i].DataBuf, file.data() + at + 4, kHotKeyDataSize) != 0) return false;
  }
  return true;
}

bool editor_state_kept() {
  for (int i = 0; i < kHotKeyCount; ++i) {
    if (HotKeys[i].HotKeyID != i || HotKeys[i].StartPos != 20 * i || HotKeys[i].CurrPos != i) return false;
  }
  return true;
}

// A loaded table brings the editor's positions inside each key's new data
// (a shorter key must not leave the cursor past its end).
bool editor_positions_inside_data() {
  for (int i = 0; i < kHotKeyCount; ++i) {
    const HOTKey &key = HotKeys[i];
    if (key.HotKeyID != i) return false;
    if (key.CurrPos < 0 || key.CurrPos > key.DataLen) return false;
    if (key.StartPos < 0 || key.StartPos > key.CurrPos) return false;
  }
  return true;
}

Bytes slurp() {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "hotkey_file: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  machine = new pc::TestMachine();
  // Every refused file shows its error box, which closes by its own
  // 10-second time-out with nothing pending: over many runs that idle time
  // adds up past any limit, yet no run ever waits for ever.
  machine->idle_limit_ms = UINT64_MAX;
  char dir[] = "/tmp/fuzz_hotkey_file.XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  path = std::string(dir) + "/F.KEY";
  if (path.size() >= sizeof G_HotKeyFileName) std::abort();
  std::memset(G_HotKeyFileName, 0, sizeof G_HotKeyFileName);
  std::memcpy(G_HotKeyFileName, path.data(), path.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 2 * kHotKeyFileSize) return -1;
  const Bytes file = shape(data, size);
  spit(file);
  fill_sentinel();

  const int result = Read_HotKeyFile();
  check(slurp() == file, "reading changed the file");
  if (acceptable(file)) {
    check(result == 1, "an acceptable file was refused");
    check(table_matches(file), "the table differs from the file");
    check(editor_positions_inside_data(), "an edit position lies outside the loaded data");
  } else {
    check(result == 0, "a malformed file was accepted");
    check(table_is_sentinel(), "a refused file changed the table");
    check(editor_state_kept(), "a refused file changed the editor state");
  }

  // Fire every loaded hot key (the port is closed: nothing is sent; the
  // window is closed: nothing is drawn, which keeps runs fast); every data
  // byte is still read, and the sanitizers watch the 1024-byte buffers.
  WinObj closed;
  TESTObj display(&closed, 0, 0, 20, 78, 0x00);
  for (const HOTKey &key : HotKeys) display.HotKeyProcess(key.HotKeyCode);

  if (result == 1) {
    check(Write_HotKeyFile() == 1, "writing back failed");
    check(slurp() == Bytes(file.begin(), file.begin() + kHotKeyFileSize), "written back differently");
  }
  return 0;
}
