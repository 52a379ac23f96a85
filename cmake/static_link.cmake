# Static linking of the gRPC stack into chosen executables.
#
# kovacli runs once per command, and a process that maps the ~57 shared
# libraries of gRPC, protobuf, RE2 and abseil spends most of its start-up in
# the dynamic loader. So kovacli takes those from the Debian archives (.a),
# and yaml-cpp's too (lib/yaml): one library less to load at every start and
# for the package to depend on.
# glibc stays shared (a static glibc breaks getaddrinfo and NSS), and so do
# fmt and libqrencode, which Debian ships shared only, libjq (its archive
# would need libonig's; the package asks for a libjq1 with the fix to
# jq_compile_args, cmake/packaging.cmake), and zlib, of which Debian wants
# every program to use its one copy. Tests and the development
# Manager stay shared: they link much faster.
#
# PkgConfig::GRPCPP, ::PROTOBUF, ::RE2 and ::YAML_CPP keep naming the shared
# libraries, except for an executable marked by kova_link_static(): there the
# first names every archive of the gRPC stack, in one group because abseil's
# archives depend on each other in circles, ::PROTOBUF and ::RE2 name
# nothing, and ::YAML_CPP names yaml-cpp's archive, which needs nothing more.
# Only release builds pay for the static link: Debug, sanitizer and fuzzing
# builds exist to be tested, and a shared link is much faster there.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT KOVA_SANITIZE AND NOT KOVA_BUILD_FUZZERS)
  set(KOVA_STATIC_LINK_DEFAULT ON)
else()
  set(KOVA_STATIC_LINK_DEFAULT OFF)
endif()
option(KOVA_STATIC_LINK "Link kovacli against the gRPC, protobuf and RE2 archives" ${KOVA_STATIC_LINK_DEFAULT})

function(kova_link_static target)
  if(KOVA_STATIC_LINK)
    set_property(TARGET ${target} PROPERTY KOVA_STATIC_LINK ON)
  endif()
endfunction()

if(KOVA_STATIC_LINK)
  pkg_check_modules(KOVA_GRPC_STACK REQUIRED grpc++ protobuf re2)
  set(archives)
  set(shared)
  foreach(lib IN LISTS KOVA_GRPC_STACK_STATIC_LIBRARIES)
    # glibc's and the compiler's own libraries stay shared, and so does zlib:
    # Debian wants its one copy used (security updates reach every program).
    if(lib MATCHES "^(c|m|dl|rt|pthread|atomic|z)$")
      list(APPEND shared ${lib})
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "KOVA_ARCHIVE_${lib}" var)
    find_library(${var} NAMES lib${lib}.a REQUIRED)
    list(APPEND archives ${${var}})
  endforeach()
  list(REMOVE_DUPLICATES archives)
  list(REMOVE_DUPLICATES shared)
  string(REPLACE ";" "," archives "${archives}")

  set(isStatic "$<BOOL:$<TARGET_PROPERTY:KOVA_STATIC_LINK>>")
  get_target_property(sharedLibs PkgConfig::GRPCPP INTERFACE_LINK_LIBRARIES)
  set_property(TARGET PkgConfig::GRPCPP PROPERTY INTERFACE_LINK_LIBRARIES
    "$<IF:${isStatic},$<LINK_GROUP:RESCAN,${archives}>;${shared},${sharedLibs}>")
  foreach(pkg PROTOBUF RE2)
    get_target_property(sharedLibs PkgConfig::${pkg} INTERFACE_LINK_LIBRARIES)
    set_property(TARGET PkgConfig::${pkg} PROPERTY INTERFACE_LINK_LIBRARIES
      "$<$<NOT:${isStatic}>:${sharedLibs}>")
  endforeach()

  find_library(KOVA_ARCHIVE_yaml_cpp NAMES libyaml-cpp.a REQUIRED)
  get_target_property(sharedLibs PkgConfig::YAML_CPP INTERFACE_LINK_LIBRARIES)
  set_property(TARGET PkgConfig::YAML_CPP PROPERTY INTERFACE_LINK_LIBRARIES
    "$<IF:${isStatic},${KOVA_ARCHIVE_yaml_cpp},${sharedLibs}>")
endif()
