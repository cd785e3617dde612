# What `cmake --install` puts into a prefix, and the CMake package a user's program finds
# there (find_package(Quorin)):
#   include/quorin/   the interface headers (api/interfaces, scanserver/interfaces) and the
#                     platform's headers they stand on
#   lib/              the deliverables with their satellites, the platform's libraries and
#                     every shared library of ours the programs load
#   bin/              the simulators, scene-simulators and the tools
#   lib/cmake/Quorin/ QuorinConfig.cmake: the target Quorin::platform (include folder and
#                     libraries a client links); QuorinConfigVersion.cmake: the version
#   lib/pkgconfig/    quorin.pc: the same for pkg-config
#   share/doc/quorin/ the README and docs/design.md
#   share/quorin/examples/  the example clients' sources, buildable against the package
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORIN_INSTALLED_PROGRAMS arvo-simulator scancontroller-simulator scene-files scene-simulators
    quorin-regsvr quorin-registry quorin-profiles)

function(quorin_install)
  if(QUORIN_SANITIZE OR QUORIN_FUZZ)
    return()  # the checking trees install nothing
  endif()
  set(lib ${CMAKE_INSTALL_LIBDIR})
  foreach(folder platform api/interfaces scanserver/interfaces)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION include/quorin/${folder}
            FILES_MATCHING PATTERN "*.h" PATTERN tests EXCLUDE PATTERN fuzz EXCLUDE
            PATTERN testing EXCLUDE)
  endforeach()

  get_property(deliverables GLOBAL PROPERTY QUORIN_DELIVERABLES)
  set(programs "")
  foreach(program ${QUORIN_INSTALLED_PROGRAMS})
    if(TARGET ${program})
      list(APPEND programs ${program})
    endif()
  endforeach()
  foreach(deliverable ${deliverables})
    if(TARGET ${deliverable}_server)
      list(APPEND programs ${deliverable}_server)
    endif()
    # Its satellites, found once they are built.
    get_target_property(dir ${deliverable} BINARY_DIR)
    install(CODE "file(GLOB satellites \"${dir}/${CMAKE_SHARED_LIBRARY_PREFIX}${deliverable}_*.dll\")
file(INSTALL \${satellites} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${lib}\")")
  endforeach()
  # The platform's libraries (the package links them) and the shared libraries the
  # deliverables and programs load.
  _quorin_link_closure(platform_closure platform)
  _quorin_link_closure(closure ${deliverables} ${programs})
  set(libraries ${deliverables})
  set(package "")
  foreach(target ${platform_closure} ${closure})
    get_target_property(type ${target} TYPE)
    if(target IN_LIST platform_closure AND type MATCHES "STATIC_LIBRARY|SHARED_LIBRARY")
      list(APPEND package ${target})
    endif()
    if(type STREQUAL "SHARED_LIBRARY" OR (target IN_LIST platform_closure AND type STREQUAL "STATIC_LIBRARY"))
      list(APPEND libraries ${target})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  list(REMOVE_DUPLICATES package)
  set_target_properties(${libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${lib}")
  install(TARGETS ${libraries} LIBRARY DESTINATION ${lib} ARCHIVE DESTINATION ${lib})
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET examples_package_test)
    add_dependencies(examples_package_test ${libraries} ${programs})
  endif()

  # The package: the platform's libraries by their file names, as one group (the static ones
  # refer to each other in both directions).
  set(files "")
  foreach(target ${package})
    string(APPEND files ";\${prefix}/${lib}/$<TARGET_FILE_NAME:${target}>")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/QuorinConfig.cmake CONTENT
"# The Quorin API's package: Quorin::platform gives a client the interface headers and the
# platform's libraries; the deliverables it creates by ProgID are registered with quorin-regsvr.
get_filename_component(prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)
include(CMakeFindDependencyMacro)
find_dependency(Threads)
if(NOT TARGET Quorin::platform)
  add_library(Quorin::platform INTERFACE IMPORTED)
  set_target_properties(Quorin::platform PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"\${prefix}/include/quorin\"
    INTERFACE_COMPILE_FEATURES cxx_std_20
    INTERFACE_LINK_LIBRARIES \"-Wl,--start-group${files};-Wl,--end-group;Threads::Threads;\${CMAKE_DL_LIBS}\")
endif()
set(Quorin_PROGRAMS \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
set(Quorin_LIBRARIES \"\${prefix}/${lib}\")
")
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/QuorinConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/QuorinConfig.cmake
                ${PROJECT_BINARY_DIR}/package/QuorinConfigVersion.cmake
          DESTINATION ${lib}/cmake/Quorin)
  string(REPLACE "\${prefix}/${lib}/" "\${libdir}/" pc_files "${files}")
  string(REPLACE ";" " " pc_files "${pc_files}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/quorin.pc CONTENT
"prefix=\${pcfiledir}/../..
libdir=\${prefix}/${lib}
includedir=\${prefix}/include/quorin

Name: Quorin
Description: The Quorin API's interface headers and platform libraries
Version: ${PROJECT_VERSION}
Cflags: -I\${includedir} -std=c++20
Libs: -Wl,--start-group${pc_files} -Wl,--end-group -pthread -l${CMAKE_DL_LIBS}
")
  install(FILES ${PROJECT_BINARY_DIR}/package/quorin.pc DESTINATION ${lib}/pkgconfig)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/design.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorin)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorin/examples
          PATTERN tests EXCLUDE PATTERN package EXCLUDE PATTERN CMakeLists.txt EXCLUDE)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/package/CMakeLists.txt
          DESTINATION ${CMAKE_INSTALL_DATADIR}/quorin/examples)
endfunction()
