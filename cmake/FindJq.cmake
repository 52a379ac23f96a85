# Finds libjq, jq's C library, as the imported target Jq::Jq. Debian's jq
# 1.6 installs no pkg-config file. Only the shared library is taken: a
# static libjq would need libonig (its regular expressions) at link time.
find_path(JQ_INCLUDE_DIR jq.h)
find_library(JQ_LIBRARY NAMES libjq.so)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Jq REQUIRED_VARS JQ_LIBRARY JQ_INCLUDE_DIR)
mark_as_advanced(JQ_INCLUDE_DIR JQ_LIBRARY)
if(Jq_FOUND AND NOT TARGET Jq::Jq)
  add_library(Jq::Jq SHARED IMPORTED GLOBAL)
  set_target_properties(Jq::Jq PROPERTIES IMPORTED_LOCATION ${JQ_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${JQ_INCLUDE_DIR})
endif()
