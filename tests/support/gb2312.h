// UTF-8 wording turned into the GB2312 bytes the Chinese build's texts hold,
// by glibc's iconv, so the tests can state expected texts readably. A text
// iconv cannot convert comes back as a marker that never equals real text.
#pragma once

#include <iconv.h>

#include <string>

namespace testsupport {

inline std::string Gb2312(const std::string &utf8) {
  iconv_t cd = iconv_open("GB2312", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char *ip = in.data(), *op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<not GB2312>";
  out.resize(out.size() - ol);
  return out;
}

}  // namespace testsupport
