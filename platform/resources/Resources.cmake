# Resources compiled into modules, and satellite resource data files.
#
#   quorin_resources(<target> <script>)
#       compiles the resource script (format: platform/resources/script.h) into <target>:
#       its string table, version information, bitmaps, icons, PNG and wave data and dialog
#       templates, found through the module's handle. A file the script names is a dependency.
#   quorin_satellite_resources(<target> <locale> <script>)
#       writes the satellite resource data file of <target> for <locale> next to the target's
#       file: libQuorinApi.so and de-DE give libQuorinApi_de-DE.dll (data, never executed).
include_guard(GLOBAL)

function(quorin_resources target script)
  get_filename_component(script ${script} ABSOLUTE)
  get_target_property(type ${target} TYPE)
  set(file_type 2)
  if(type STREQUAL "EXECUTABLE")
    set(file_type 1)
    # The program's table is looked up by name, so the program must export it.
    target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=QuorinModuleResources")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND quorin_rcgen source ${script} ${out} ${file_type}
    DEPENDS quorin_rcgen ${script}
    DEPFILE ${out}.d
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # A table needs none of a test's precompiled header, which takes seconds to load.
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(quorin_satellite_resources target locale script)
  if(NOT locale MATCHES "^[A-Za-z][A-Za-z][A-Za-z]?(-[A-Za-z0-9][A-Za-z0-9]+)*$")
    message(FATAL_ERROR "quorin_satellite_resources: \"${locale}\" is not a locale name")
  endif()
  get_filename_component(script ${script} ABSOLUTE)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(prefix "")
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  else()
    set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
    get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  endif()
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  set(out ${dir}/${prefix}${name}_${locale}.dll)
  add_custom_command(OUTPUT ${out}
    COMMAND quorin_rcgen data ${script} ${out}
    DEPENDS quorin_rcgen ${script}
    DEPFILE ${out}.d
    COMMENT "Writing ${prefix}${name}_${locale}.dll"
    VERBATIM)
  add_custom_target(${target}_satellite_${locale} ALL DEPENDS ${out})
  add_dependencies(${target} ${target}_satellite_${locale})
endfunction()
