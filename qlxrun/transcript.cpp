// The transcript's two formatters and its capture.
#include "qlxrun/transcript.h"

#include <algorithm>
#include <utility>

namespace qlxrun {

Transcript::Transcript(host::WireLogFormatter::TimeText time_text, Sink out, Sink log)
    : time_text_(time_text),
      out_(std::move(out)),
      log_(std::move(log)),
      out_format_(time_text),
      log_format_(time_text) {}

void Transcript::emit(const std::string &text) {
  if (text.empty()) return;
  if (capturing_) capture_ += text;
  if (out_) out_(text);
}

void Transcript::emit_log(const std::string &text) {
  if (!text.empty() && log_) log_(text);
}

void Transcript::wire(const host::WireEvent &e) {
  std::string out, log;
  out_format_.feed(e, out);
  emit(out);
  if (log_) {
    log_format_.feed(e, log);
    emit_log(log);
  }
}

void Transcript::note(int64_t us, const std::string &text) {
  std::string out;
  out_format_.finish(out);
  out += time_text_(us);
  out += ' ';
  out += text;
  out += '\n';
  emit(out);
}

void Transcript::idle(int64_t now_us) {
  std::string out, log;
  out_format_.idle(now_us, out);
  emit(out);
  if (log_) {
    log_format_.idle(now_us, log);
    emit_log(log);
  }
}

int64_t Transcript::next_deadline() const {
  return log_ ? std::min(out_format_.next_deadline(), log_format_.next_deadline()) : out_format_.next_deadline();
}

void Transcript::finish() {
  std::string out, log;
  out_format_.finish(out);
  emit(out);
  if (log_) {
    log_format_.finish(log);
    emit_log(log);
  }
}

void Transcript::begin_capture() {
  capturing_ = true;
  capture_.clear();
}

std::string Transcript::end_capture() {
  capturing_ = false;
  return std::move(capture_);
}

}  // namespace qlxrun
