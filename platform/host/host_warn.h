// The host's warnings (a port that cannot be opened, a dump that cannot be
// written): one line each on standard error, held while the screen is taken.
#pragma once

#include <string>

namespace host {

void host_warn(const std::string &message);

}  // namespace host
