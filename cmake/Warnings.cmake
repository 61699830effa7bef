# The warnings every build of our own code turns on, in every preset, for C
# and C++ alike; C++ also warns about sign conversions. The third-party
# libraries are built by their own scripts and keep their own flags.
# CMAKE_COMPILE_WARNING_AS_ERROR (set by the presets from the environment
# variable VORN_WARNINGS_AS_ERRORS, which CI sets) turns them into errors.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wconversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wsign-conversion>
)
# GCC 12 at -O3 (the Windows builds) reports std::string members of static
# aggregates as maybe uninitialized from inside its own library; that one
# stays a warning, shown but not fatal.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-error=maybe-uninitialized>)
endif()
