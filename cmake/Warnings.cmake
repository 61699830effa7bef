# The warnings every build of our own code turns on, in every preset, for C
# and C++ alike; C++ also warns about sign conversions. The third-party
# libraries are built by their own scripts and keep their own flags.
# CMAKE_COMPILE_WARNING_AS_ERROR (set by the presets from the environment
# variable VORN_WARNINGS_AS_ERRORS, which CI sets) turns them into errors.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wconversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wsign-conversion>
)
# GCC 12 at -O3 (the Windows builds) finds uninitialised strings and
# overflowing copies inside its own library's std::string and std::vector
# where there are none (static aggregates, inserts into a vector that has
# just grown) and overlapping copies in a string built by operator+ from a
# literal and a string; those three stay warnings, shown but not fatal.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-error=maybe-uninitialized>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=stringop-overflow>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=restrict>)
endif()
