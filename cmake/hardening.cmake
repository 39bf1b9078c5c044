# The hardening Debian builds with (dpkg-buildflags, hardening=+all), so that
# the .tar.gz and the .debs made here carry it too: a stack protector,
# checked string and memory functions where the code is optimised, and the
# program's tables read-only and bound at start. Builds with sanitizers
# bring their own instrumentation instead.
if(NOT WIN32 AND NOT KVDLL_SANITIZE AND NOT KVDLL_FUZZ)
  add_compile_options(-fstack-protector-strong $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
