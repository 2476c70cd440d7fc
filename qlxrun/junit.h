// The JUnit XML report: one <testsuite> named after the script, one
// <testcase> per case with its time, its failure (the failure line as the
// message and the text) or its skipping, and the case's transcript as
// <system-out>.  CI systems (Jenkins, GitLab, GitHub actions) read it.
//
// Escaping: & < > " ' become entities; a byte XML 1.0 cannot carry (control
// characters other than tab, line feed and carriage return, bytes that are
// not UTF-8, U+FFFE and U+FFFF) is written as the text \xHH, so any script
// text and any case name give a well-formed document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qlxrun {

struct CaseReport {
  std::string name;
  double seconds = 0;
  bool failed = false;
  bool skipped = false;
  std::string failure;     // failed: the failure line; skipped: why
  std::string transcript;  // the case's lines of the transcript
};

// Text for an XML attribute or element.
std::string xml_escape(std::string_view text);

// The whole document.  `timestamp`: ISO 8601 local time of the start.
std::string junit_report(const std::string &suite, const std::string &timestamp, double seconds,
                         const std::vector<CaseReport> &cases);

}  // namespace qlxrun
