# The hardening Debian builds with (dpkg-buildflags, hardening=+all), so that
# the .tar.gz and the .debs made here carry it too: a stack protector,
# checked string and memory functions where the code is optimised, and the
# program's tables read-only and bound at start. Builds with sanitizers
# bring their own instrumentation instead, and a builder's own flags (a
# distribution's CFLAGS, CXXFLAGS and LDFLAGS) take the place of these.
if(NOT WIN32 AND NOT KVDLL_SANITIZE AND NOT KVDLL_SANITIZE_THREADS AND NOT KVDLL_FUZZ)
  if(NOT "$ENV{CFLAGS} $ENV{CXXFLAGS}" MATCHES "-fstack-protector")
    add_compile_options(-fstack-protector-strong)
  endif()
  if(NOT "$ENV{CPPFLAGS} $ENV{CFLAGS} $ENV{CXXFLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  endif()
  if(NOT "$ENV{LDFLAGS}" MATCHES "-z,now")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
endif()
