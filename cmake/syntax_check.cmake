# Compiles every source file of the unity-built targets on its own, syntax
# only, in parallel: a unity batch compiles its files as one, so a file that
# uses what it does not include still builds there, and so does one that
# leans on the precompiled headers. Each file gets its batch's command
# without the batch and without the precompiled headers.
#
#   cmake -DBUILD_DIR=build -DJOBS=4 -P cmake/syntax_check.cmake
#
# Reads BUILD_DIR/compile_commands.json (configured, and built far enough
# for the generated headers); fails listing each file that does not compile.
# Warnings are the build's to report.
cmake_minimum_required(VERSION 3.25)

if(NOT BUILD_DIR OR NOT EXISTS ${BUILD_DIR}/compile_commands.json)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<configured build dir> [-DJOBS=n] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT JOBS)
  cmake_host_system_information(RESULT JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()
find_program(MAKE_PROGRAM NAMES make gmake REQUIRED)

file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

# One make rule per file, so that make runs them in parallel and reports
# every failure (-k), not only the first.
set(rules "")
set(goals "")
set(files 0)
foreach(i RANGE ${last})
  string(JSON batch GET "${commands}" ${i} file)
  if(NOT batch MATCHES "/Unity/unity_[^/]*\\.cxx$")
    continue()
  endif()
  string(JSON directory GET "${commands}" ${i} directory)
  string(JSON command GET "${commands}" ${i} command)
  # The batch's command, without its output, its input and the
  # precompiled headers.
  string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
  string(REGEX REPLACE " -c [^ ]+$" "" command "${command}")
  string(REGEX REPLACE " -Winvalid-pch" "" command "${command}")
  string(REGEX REPLACE " -include [^ ]+cmake_pch\\.hxx" "" command "${command}")
  string(REPLACE "$" "$$" command "${command}")

  file(STRINGS ${batch} includes REGEX "^#include \"")
  foreach(include ${includes})
    string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" source "${include}")
    math(EXPR files "${files} + 1")
    string(APPEND goals " f${files}")
    string(APPEND rules "f${files}:\n\t@cd ${directory} && ${command} -fsyntax-only -w ${source} || "
                        "{ echo 'does not compile on its own: ${source}'; exit 1; }\n")
  endforeach()
endforeach()

if(files EQUAL 0)
  message(FATAL_ERROR "no unity-built source files in ${BUILD_DIR}/compile_commands.json")
endif()
set(makefile ${BUILD_DIR}/syntax_check.mk)
file(WRITE ${makefile} "all:${goals}\n.PHONY: all${goals}\n${rules}")
execute_process(COMMAND ${MAKE_PROGRAM} -k -j${JOBS} -f ${makefile} all RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "some source files do not compile on their own (above)")
endif()
message(STATUS "${files} source files compile on their own")
