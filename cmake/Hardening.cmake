# The hardening Debian builds its packages with (dpkg-buildflags, with
# "hardening=+all"): stack protection, format checks, position-independent
# executables, read-only relocations bound at start, and the fortified C
# library calls. Set here rather than taken from dpkg-buildflags at configure
# time, so that every build tree, the package's included, gets the same flags
# whatever host it is configured on.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(KELPRA_HARDENING "Build with the Debian hardening flags" ON)

if(KELPRA_HARDENING)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KELPRA_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      add_compile_options(${flag})
    endif()
  endforeach()

  # The fortified calls need optimisation (glibc warns without it), and the
  # sanitizers check the same calls themselves and better, so neither a
  # Debug build nor a sanitizer build gets them. The test programs' own
  # sources (targets marked KELPRA_TEST_PROGRAM) are left out too: the code
  # they test is the shipped programs' code, fortified as it ships. -U first,
  # so that a compiler that fortifies by default is not told twice.
  if(NOT KELPRA_SANITIZE)
    set(fortified "$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:$<BOOL:$<TARGET_PROPERTY:KELPRA_TEST_PROGRAM>>>>")
    add_compile_options("$<${fortified}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()

  add_link_options(-Wl,-z,relro,-z,now)
endif()
