// One include, named on the command line: the layer checks compile this file
// with the exact flags of a target of the build (probe.cmake) to learn
// whether that target can reach a header.
#include QLX_PROBE_HEADER
