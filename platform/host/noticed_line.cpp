/*
 * Forwards settings and control lines to an inner line, first telling the notices when the port's
 * use starts (settings applied, DTR or RTS raised) or ends (both dropped); repeats of the same
 * state are not passed on.
 */
#include "host/noticed_line.h"

#include "host/notice_line.h"

namespace host {

void NoticedLine::use(bool in_use) {
  if (in_use_.exchange(in_use) != in_use) notice_port_in_use(port_, in_use);
}

void NoticedLine::apply(const pc::LineSettings &s) {
  use(true);
  inner_.apply(s);
}

void NoticedLine::set_modem(bool dtr, bool rts) {
  use(dtr || rts);
  inner_.set_modem(dtr, rts);
}

}  // namespace host
