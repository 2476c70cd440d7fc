// Running a parsed script over a link: its cases in order, each step to
// its end or its failure, the transcript written as it goes.
//
// How it works: one loop on the caller's thread.  Every wait of a step is
// a pump of the link's events until the step's deadline: received bytes go
// to the transcript, then to the step (an expect's matcher) or to the
// bytes waiting for the next expect; modem inputs and the wire's state are
// noted.  Bytes an expect did not use (after its match) stay for the next.
// A failing step ends its case once the step's own time has passed; the
// next case starts then.  An interrupt (SIGINT, SIGTERM) fails the case in
// progress at once and skips the rest.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qlxrun/junit.h"
#include "qlxrun/link.h"
#include "qlxrun/script.h"
#include "qlxrun/transcript.h"

namespace qlxrun {

struct RunResult {
  std::vector<CaseReport> cases;
  int signal = 0;  // the signal that ended the run, or 0
  bool any_failed() const;
};

class Runner {
 public:
  // `script_name`: how failure lines name the script ("test.qlx").
  // `initial`: the settings the wire was given at open; DTR and RTS are on.
  Runner(Link &link, Transcript &transcript, std::string script_name, const pc::LineSettings &initial);

  RunResult run(const Script &script);

 private:
  using Clock = Link::Clock;
  using Handler = std::function<bool(const LinkEvent &)>;  // true: the step is done

  // Takes events until `until` or until `handler` says done; false when
  // interrupted.
  bool pump(Clock::time_point until, const Handler &handler);
  bool pump_until(Clock::time_point until);
  void common(const LinkEvent &e);

  std::string run_step(const Step &step, Clock::time_point start);
  std::string expect(const Step &step, Clock::time_point start);
  std::string expect_input(const Step &step, Clock::time_point start);
  std::string quiet(const Step &step, Clock::time_point start);
  std::string send(const Step &step);
  std::string modem(const Step &step);
  std::string line_break(const Step &step, Clock::time_point start);
  std::string where(const Step &step) const;
  std::string no_line(const Step &step, const char *line) const;

  void log_wire(host::WireEvent::Kind kind, int64_t us);
  void keep(const uint8_t *data, size_t n);

  Link &link_;
  Transcript &transcript_;
  const std::string script_name_;
  pc::LineSettings settings_;
  bool dtr_ = true, rts_ = true;
  Duration pace_{0};
  bool open_ = true;
  std::optional<uint8_t> inputs_;
  std::string trouble_;
  int signal_ = 0;
  std::deque<uint8_t> waiting_;  // received, not yet used by an expect
};

}  // namespace qlxrun
