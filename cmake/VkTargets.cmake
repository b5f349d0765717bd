# One function per kind of target. Each refuses arguments it does not know.
#
#   vk_library(NAME n [SHARED] [COMPAT] SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...]
#              [CURRENT_DEPENDS ...])
#   vk_module(NAME n FILE file.dll [COMPAT] SOURCES ... [DEPENDS ...] [EXPORTS sym ...])
#   vk_program(NAME n [COMPAT] SOURCES ... [DEPENDS ...])
#   vk_test(NAME n [COMPAT] SOURCES ... [DEPENDS ...] [CURRENT_DEPENDS ...] [ENV VAR=VALUE ...])
#   vk_benchmark(NAME n SOURCES ... [DEPENDS ...])
#
# COMPAT builds a second target, n_compat, for the earlier generation of the
# suite: it is compiled with VK_COMPAT_BUILD=1 and links the _compat form of
# every dependency that has one; CURRENT_DEPENDS are linked by the current
# generation only (what the earlier one does not have). Compat modules land
# in bin/compat/. With
# VK_COMPAT off (the sanitizer build of the test command) only the current
# generation is built; vk_variants_of names the targets that exist, and
# VK_WITH_COMPAT (0 or 1) tells programs whether bin/compat/ is built.

# Tables of aggregates leave trailing members to their defaults on purpose.
set(VK_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wnon-virtual-dtor
                -Wno-missing-field-initializers)
# Narrow literals hold the program's texts as GB bytes, the way the suite
# stores and shows them.
set(VK_CHARSET -fexec-charset=GB18030)

if(VK_SANITIZE)
  # The instrumentation hides from g++ 12 where values are set, and it warns
  # of uninitialised values in library code (std::regex, std::function) that
  # the build without sanitizers, which keeps the warning, finds sound.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

# Headers are reached by their path below src/ (or below the project root for
# the suite, the tests and the benchmarks): "platform/vcl/Forms.h",
# "suite/db/Database.h". A target does not see those folders themselves but
# an include folder of its own, <build>/include/<target>, which holds links
# to the headers of the folders its sources are in. A library offers that
# folder to the targets that depend on it; a test, a program or a module
# keeps it for itself. So an include of a folder whose target is not a
# dependency finds no file.
function(_vk_include_folder out target library)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  set(folders)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(folder ${path} DIRECTORY)
    string(FIND "${folder}" "${CMAKE_BINARY_DIR}" generated)
    if(generated EQUAL 0)
      continue()  # made by the build, next to no headers of the tree
    endif()
    if(NOT folder STREQUAL CMAKE_CURRENT_SOURCE_DIR AND
       NOT folder MATCHES "^${CMAKE_CURRENT_SOURCE_DIR}/")
      message(FATAL_ERROR "${target}: ${source} lies outside ${CMAKE_CURRENT_SOURCE_DIR}; "
                          "share it through a library of its own folder")
    endif()
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    file(RELATIVE_PATH below ${PROJECT_SOURCE_DIR}/src ${folder})
    if(below MATCHES "^\\.\\.")
      file(RELATIVE_PATH below ${PROJECT_SOURCE_DIR} ${folder})
    endif()
    set(places .)
    if(NOT library AND IS_DIRECTORY ${folder}/test)
      list(APPEND places test)  # the fixtures of a test's own folder
    endif()
    foreach(sub IN LISTS places)
      cmake_path(APPEND below ${sub} OUTPUT_VARIABLE place)
      cmake_path(NORMAL_PATH place)
      cmake_path(APPEND folder ${sub} OUTPUT_VARIABLE from)
      file(GLOB headers CONFIGURE_DEPENDS ${from}/*.h)
      file(MAKE_DIRECTORY ${root}/${place})
      foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${root}/${place}/${name} SYMBOLIC)
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Every target's folders, sources and declared dependencies, one line each,
# for scripts/check_includes.py: a source may include headers of its own
# folders and of the libraries its target names, nothing else.
function(_vk_record kind target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(FIND "${path}" "${CMAKE_BINARY_DIR}" generated)
    if(NOT generated EQUAL 0)
      list(APPEND sources ${path})
    endif()
  endforeach()
  list(JOIN sources "," sources)
  list(JOIN ARG_DEPENDS "," deps)
  set_property(GLOBAL APPEND PROPERTY VK_TARGET_MAP "${kind} ${target} ${sources} ${deps}")
endfunction()

function(_vk_write_target_map)
  get_property(lines GLOBAL PROPERTY VK_TARGET_MAP)
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/targets.map CONTENT "${text}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vk_write_target_map)

function(_vk_check_args fn)
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${fn}(${ARG_NAME}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_NAME)
    message(FATAL_ERROR "${fn}: NAME is required")
  endif()
endfunction()

# Maps a dependency list to the compat variants where a variant exists.
function(_vk_variant_deps out variant)
  set(result)
  foreach(dep IN LISTS ARGN)
    get_property(has GLOBAL PROPERTY VK_COMPAT_${dep})
    if(variant STREQUAL "compat" AND has)
      list(APPEND result ${dep}_compat)
    else()
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_vk_common target variant)
  target_compile_options(${target} PRIVATE ${VK_WARNINGS} ${VK_CHARSET})
  if(VK_COMPAT)
    target_compile_definitions(${target} PRIVATE VK_WITH_COMPAT=1)
  else()
    target_compile_definitions(${target} PRIVATE VK_WITH_COMPAT=0)
  endif()
  if(variant STREQUAL "compat")
    target_compile_definitions(${target} PRIVATE VK_COMPAT_BUILD=1)
  else()
    target_compile_definitions(${target} PRIVATE VK_COMPAT_BUILD=0)
  endif()
endfunction()

function(_vk_variants out compat)
  if(compat AND VK_COMPAT)
    set(${out} current compat PARENT_SCOPE)
  else()
    set(${out} current PARENT_SCOPE)
  endif()
endfunction()

# The targets built from one COMPAT declaration: name, and name_compat when
# the compatibility generation is built.
function(vk_variants_of out)
  set(result)
  foreach(name IN LISTS ARGN)
    list(APPEND result ${name})
    if(VK_COMPAT AND TARGET ${name}_compat)
      list(APPEND result ${name}_compat)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_vk_target_name out name variant)
  if(variant STREQUAL "compat")
    set(${out} ${name}_compat PARENT_SCOPE)
  else()
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

function(vk_library)
  cmake_parse_arguments(ARG "SHARED;COMPAT" "NAME" "SOURCES;DEPENDS;PRIVATE_DEPENDS;CURRENT_DEPENDS"
                        ${ARGN})
  _vk_check_args(vk_library)
  if(ARG_COMPAT)
    set_property(GLOBAL PROPERTY VK_COMPAT_${ARG_NAME} TRUE)
  endif()
  _vk_variants(variants "${ARG_COMPAT}")
  foreach(variant IN LISTS variants)
    _vk_target_name(target ${ARG_NAME} ${variant})
    if(ARG_SHARED)
      add_library(${target} SHARED ${ARG_SOURCES})
    else()
      add_library(${target} STATIC ${ARG_SOURCES})
      # Static parts of a module keep their symbols to themselves.
      set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                 VISIBILITY_INLINES_HIDDEN ON)
    endif()
    _vk_common(${target} ${variant})
    _vk_include_folder(headers ${target} TRUE ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${headers})
    _vk_variant_deps(deps ${variant} ${ARG_DEPENDS})
    _vk_variant_deps(pdeps ${variant} ${ARG_PRIVATE_DEPENDS})
    if(variant STREQUAL "current")
      list(APPEND deps ${ARG_CURRENT_DEPENDS})
    endif()
    target_link_libraries(${target} PUBLIC ${deps} PRIVATE ${pdeps})
  endforeach()
  _vk_record(library ${ARG_NAME} SOURCES ${ARG_SOURCES}
             DEPENDS ${ARG_DEPENDS} ${ARG_PRIVATE_DEPENDS} ${ARG_CURRENT_DEPENDS})
endfunction()

# A shared object the suite loads by its file name (for example PVQR82C.dll).
# With EXPORTS, only the listed symbols are visible.
function(vk_module)
  cmake_parse_arguments(ARG "COMPAT" "NAME;FILE" "SOURCES;DEPENDS;EXPORTS" ${ARGN})
  _vk_check_args(vk_module)
  _vk_variants(variants "${ARG_COMPAT}")
  foreach(variant IN LISTS variants)
    _vk_target_name(target ${ARG_NAME} ${variant})
    add_library(${target} MODULE ${ARG_SOURCES})
    _vk_common(${target} ${variant})
    _vk_include_folder(headers ${target} FALSE ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${headers})
    _vk_variant_deps(deps ${variant} ${ARG_DEPENDS})
    target_link_libraries(${target} PRIVATE ${deps})
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_FILE}
                                               CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
    if(variant STREQUAL "compat")
      set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/compat
        BUILD_RPATH "$ORIGIN/..")
    endif()
    if(ARG_EXPORTS)
      set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
      list(JOIN ARG_EXPORTS "; " syms)
      # Written only when its text changes: a new stamp would relink the
      # module at every configure.
      file(CONFIGURE OUTPUT ${script} CONTENT "{ global: ${syms}; local: *; };\n" @ONLY)
      target_link_options(${target} PRIVATE -Wl,--version-script=${script})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
  endforeach()
  _vk_record(module ${ARG_NAME} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS})
endfunction()

function(vk_program)
  cmake_parse_arguments(ARG "COMPAT" "NAME" "SOURCES;DEPENDS" ${ARGN})
  _vk_check_args(vk_program)
  _vk_variants(variants "${ARG_COMPAT}")
  foreach(variant IN LISTS variants)
    _vk_target_name(target ${ARG_NAME} ${variant})
    add_executable(${target} ${ARG_SOURCES})
    _vk_common(${target} ${variant})
    _vk_include_folder(headers ${target} FALSE ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${headers})
    _vk_variant_deps(deps ${variant} ${ARG_DEPENDS})
    target_link_libraries(${target} PRIVATE ${deps})
  endforeach()
  _vk_record(program ${ARG_NAME} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS})
endfunction()

# One test program per call, one CTest entry per program. Tests run headless
# and never read the user's registry file. POSTGRES: the current build's
# program runs a second time (NAME_on_postgres) with its test installations'
# database on a PostgreSQL server of its own (VK_TEST_ENGINE=postgresql).
function(vk_test)
  cmake_parse_arguments(ARG "COMPAT;POSTGRES" "NAME" "SOURCES;DEPENDS;CURRENT_DEPENDS;ENV" ${ARGN})
  _vk_check_args(vk_test)
  _vk_variants(variants "${ARG_COMPAT}")
  foreach(variant IN LISTS variants)
    _vk_target_name(target ${ARG_NAME} ${variant})
    add_executable(${target} ${ARG_SOURCES})
    _vk_common(${target} ${variant})
    _vk_include_folder(headers ${target} FALSE ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${headers})
    _vk_variant_deps(deps ${variant} ${ARG_DEPENDS})
    if(variant STREQUAL "current")
      list(APPEND deps ${ARG_CURRENT_DEPENDS})
    endif()
    target_link_libraries(${target} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      VK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
      VK_SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
      VK_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VK_REGISTRY=${CMAKE_BINARY_DIR}/no-registry.reg;LANG=C.UTF-8;${ARG_ENV}")
    if(ARG_POSTGRES AND variant STREQUAL "current")
      add_test(NAME ${target}_on_postgres COMMAND ${target})
      set_tests_properties(${target}_on_postgres PROPERTIES
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VK_REGISTRY=${CMAKE_BINARY_DIR}/no-registry.reg;LANG=C.UTF-8;VK_TEST_ENGINE=postgresql;${ARG_ENV}")
    endif()
  endforeach()
  _vk_record(test ${ARG_NAME} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} ${ARG_CURRENT_DEPENDS})
endfunction()

function(vk_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPENDS" ${ARGN})
  _vk_check_args(vk_benchmark)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  _vk_common(${ARG_NAME} current)
  _vk_include_folder(headers ${ARG_NAME} FALSE ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${headers})
  find_package(benchmark REQUIRED)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
  _vk_record(benchmark ${ARG_NAME} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS})
endfunction()
