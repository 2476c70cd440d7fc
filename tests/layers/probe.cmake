# Compile probe.cpp with the flags the build uses for one source file of one
# target, including one header, and tell how it went:
#   cmake -DCOMMANDS=compile_commands.json -DTARGET=qlxtest -DSOURCE=.../main.cpp
#         -DPROBE=.../probe.cpp -DHEADER=pc/dos.h -DEXPECT=found|missing -P probe.cmake
# The flags are taken from the build's compile_commands.json, so the probe
# sees exactly the include path that target's own files see.  EXPECT=found
# fails unless the compile succeeds.  EXPECT=missing prints the compiler's
# words; the ctest test decides on them (PASS_REGULAR_EXPRESSION on the
# compiler's "not found" message for HEADER), so a probe that fails for
# another reason than the header's absence does not pass.
cmake_minimum_required(VERSION 3.20)
foreach(v COMMANDS TARGET SOURCE PROBE HEADER EXPECT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "probe.cmake: ${v} not given")
  endif()
endforeach()

file(READ "${COMMANDS}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(command "")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  if(NOT file STREQUAL SOURCE)
    continue()
  endif()
  string(JSON c GET "${json}" ${i} command)
  if(c MATCHES " -o [^ ]*CMakeFiles/${TARGET}\\.dir/")
    set(command "${c}")
    string(JSON directory GET "${json}" ${i} directory)
    break()
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "probe.cmake: no compile command for ${SOURCE} in target ${TARGET}")
endif()

# The same compiler and flags on the probe, checking only (no object file).
string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
string(REPLACE " -c ${SOURCE}" " '-DQLX_PROBE_HEADER=\"${HEADER}\"' -fsyntax-only -c ${PROBE}" command "${command}")

execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY "${directory}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${command}")
message("${out}")
if(EXPECT STREQUAL "found")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TARGET} cannot include ${HEADER}, and should")
  endif()
  message("${TARGET} includes ${HEADER}")
elseif(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} includes ${HEADER}, and must not")
endif()
