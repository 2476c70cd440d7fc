// qlxrun: qlxtest's hot keys and settings run headless as a test with a
// verdict.  The order of the run:
//   1. the command line, the script (parsed whole), the hot keys it sends
//      and the settings file: any fault ends the run with 2 before anything
//      is sent;
//   2. SIGINT and SIGTERM blocked, then the wire opened (2 when it cannot
//      be, within kOpenLimit) with the settings and DTR / RTS on;
//   3. the cases run, the transcript on standard output;
//   4. the JUnit report, the failure lines on standard error, the wire
//      closed; exit 0, 1, or 128 + the signal that ended the run.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "formats/hotkey_file.h"
#include "host/serial_wire.h"
#include "host/wire_log_format.h"
#include "qlxrun/files.h"
#include "qlxrun/hot_keys.h"
#include "qlxrun/junit.h"
#include "qlxrun/options.h"
#include "qlxrun/runner.h"
#include "qlxrun/script.h"
#include "qlxrun/settings.h"
#include "qlxrun/signal_watch.h"
#include "qlxrun/transcript.h"
#include "qlxrun/wire_link.h"

namespace {

using namespace qlxrun;

constexpr int kUsageExit = 2;
constexpr auto kOpenLimit = std::chrono::seconds(10);
constexpr size_t kMaxSettingsBytes = 1 << 20;
constexpr const char *kDefaultIni = "QLXTest.ini";
constexpr const char *kDefaultKeys = "QLXTEST.KEY";

int fail(const std::string &message) {
  std::fprintf(stderr, "qlxrun: %s\n", message.c_str());
  return kUsageExit;
}

std::string base_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string case_name_of(const std::string &path) {
  std::string name = base_name(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string iso_time_now() {
  const time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// The settings: a file named with --ini must be there; the default one may
// be missing (the defaults then, as qlxtest starts).
bool load_settings(const Options &o, pc::LineSettings *line, std::string *fault) {
  const std::string path = o.ini.value_or(kDefaultIni);
  FileText file = read_text_file(path, kMaxSettingsBytes);
  if (file.status == ReadStatus::missing && !o.ini)
    file.data.clear();
  else if (file.status == ReadStatus::too_large) {
    *fault = path + ": larger than 1 MiB";
    return false;
  } else if (file.status != ReadStatus::ok) {
    *fault = path + ": " + file.reason;
    return false;
  }
  const FileSettings settings = read_settings(file.data);
  if (!settings.warning.empty()) std::fprintf(stderr, "qlxrun: %s: %s\n", path.c_str(), settings.warning.c_str());
  *line = settings.line;
  return true;
}

// The hot keys the script sends.  A file that cannot be read gives a
// fault about the file ("qlxrun: FILE: ..."), a key no hot key is bound to
// one about the script's line ("SCRIPT:LINE: ...").
bool load_hot_keys(const Options &o, Script &script, std::string *fault) {
  if (!uses_hot_keys(script)) return true;
  const std::string path = o.keys.value_or(kDefaultKeys);
  const FileText file = read_text_file(path, formats::kHotKeyFileSize);
  if (file.status == ReadStatus::missing || file.status == ReadStatus::refused) {
    *fault = "qlxrun: " + path + ": " + file.reason;
    return false;
  }
  auto table = std::make_unique<formats::HotKeyTable>();
  const formats::HotKeyFileFault bad = formats::decode_hotkey_file(file.data, *table);
  if (bad != formats::HotKeyFileFault::none) {
    *fault = "qlxrun: " + path + ": not a hot key file (" + formats::hotkey_fault_text(bad) + ")";
    return false;
  }
  *fault = bind_hot_keys(script, *table, o.script, path);
  return fault->empty();
}

// Waits for the wire's first word: open, or why it cannot be.
bool open_wire(WireLink &link, Transcript &transcript, std::string *fault) {
  const auto until = Link::Clock::now() + kOpenLimit;
  for (;;) {
    const LinkEvent e = link.next(until);
    if (e.kind == LinkEvent::Kind::none) {
      *fault = link.name() + ": did not open within " + std::to_string(kOpenLimit.count()) + " s";
      return false;
    }
    if (e.kind == LinkEvent::Kind::interrupt) {
      *fault = link.name() + ": interrupted while opening";
      return false;
    }
    if (e.kind != LinkEvent::Kind::status) continue;
    if (e.status == host::Wire::Status::kOpen) {
      host::WireEvent w;
      w.us = e.wall_us;
      w.kind = host::WireEvent::Kind::kOpen;
      w.text = link.name();
      transcript.wire(w);
      return true;
    }
    *fault = link.name() + ": " + e.text;
    return false;
  }
}

int run(const Options &o) {
  const FileText text = read_text_file(o.script, kMaxScriptBytes);
  if (text.status == ReadStatus::too_large) return fail(o.script + ": larger than 1 MiB");
  if (text.status != ReadStatus::ok) return fail(o.script + ": " + text.reason);
  const std::string script_name = base_name(o.script);
  ParsedScript parsed = parse_script(text.data, case_name_of(o.script));
  if (!parsed.script) {
    const std::string at = parsed.error.line ? ":" + std::to_string(parsed.error.line) : "";
    std::fprintf(stderr, "%s%s: %s\n", o.script.c_str(), at.c_str(), parsed.error.message.c_str());
    return kUsageExit;
  }
  Script &script = *parsed.script;
  std::string fault;
  if (!load_hot_keys(o, script, &fault)) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    return kUsageExit;
  }
  pc::LineSettings settings{};
  if (!load_settings(o, &settings, &fault)) return fail(fault);

  int log_fd = -1;
  const char *env_log = std::getenv("QLX_WIRELOG");
  const std::string log_path = o.log ? *o.log : (env_log && *env_log ? env_log : "");
  if (!log_path.empty()) {
    log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) return fail(log_path + ": cannot open the wire log");
  }
  Transcript transcript(
      host::local_time_text, [](std::string_view s) { write_all(STDOUT_FILENO, s.data(), s.size()); },
      log_fd < 0 ? Transcript::Sink() : [log_fd](std::string_view s) { write_all(log_fd, s.data(), s.size()); });

  const std::string url = o.wire.value_or(host::wire_url_from_env(0));
  if (const host::Fault bad = host::check_wire_url(url)) return fail(url + ": " + bad.text());
  block_interrupts();  // before the wire's thread starts: it must not take them
  RunResult result;
  double seconds = 0;
  const std::string started = iso_time_now();
  {
    WireLink link(url);
    SignalWatch watch([&link](int sig) { link.interrupt(sig); });
    // A wire opens when it is first used: the frame and DTR / RTS open it.
    link.apply(settings);
    link.set_modem(true, true);
    if (!open_wire(link, transcript, &fault)) {
      if (log_fd >= 0) ::close(log_fd);
      return fail(fault);
    }
    Runner runner(link, transcript, script_name, settings);
    const auto t0 = Link::Clock::now();
    // The wire's state as the runner starts: the frame and DTR / RTS on.
    host::WireEvent line;
    line.us = link.wall_us();
    line.kind = host::WireEvent::Kind::kLine;
    line.settings = settings;
    transcript.wire(line);
    line.kind = host::WireEvent::Kind::kModem;
    line.dtr = line.rts = true;
    transcript.wire(line);
    result = runner.run(script);
    seconds = std::chrono::duration<double>(Link::Clock::now() - t0).count();
  }
  if (log_fd >= 0) ::close(log_fd);
  int status = 0;
  if (o.junit) {
    const std::string err =
        replace_text_file(*o.junit, junit_report(case_name_of(o.script), started, seconds, result.cases));
    if (!err.empty()) {
      std::fprintf(stderr, "qlxrun: %s: cannot write the report: %s\n", o.junit->c_str(), err.c_str());
      status = kUsageExit;
    }
  }
  for (const CaseReport &c : result.cases)
    if (c.failed) std::fprintf(stderr, "%s\n", c.failure.c_str());
  if (result.signal) return 128 + result.signal;
  if (status) return status;
  return result.any_failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  // A reader of the transcript that goes away (| head) must not end the run
  // before its report: writes to it fail instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedOptions parsed = parse_options(args);
  if (!parsed.options) {
    std::fprintf(stderr, "qlxrun: %s\n%s", parsed.fault.c_str(), kUsage);
    return kUsageExit;
  }
  if (parsed.options->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (parsed.options->version) {
    std::printf("qlxrun %s\n", QLX_PROGRAM_VERSION);
    return 0;
  }
  return run(*parsed.options);
}
