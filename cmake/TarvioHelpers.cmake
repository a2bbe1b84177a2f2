# Small helpers shared by the CMake files of the layers, tests and benchmarks.

# tarvio_library(NAME <target> [DEPS <libs>...])
# A static library of every .cpp below the calling folder (recursively).
function(tarvio_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tarvio_test(NAME <name> SOURCES <files>... LIBS <libs>...
#             [GUI] [TIMEOUT <seconds>] [LABELS <labels>...])
# One GoogleTest executable registered with CTest as one test.
# GUI tests run under their own Xvfb display with a private D-Bus session
# (the accessibility bus comes with it), started by tests/run_gui_test.sh.
function(tarvio_test)
  cmake_parse_arguments(ARG "GUI;NO_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_NO_MAIN)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} test_support)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_GUI)
    add_test(NAME ${ARG_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/run_gui_test.sh $<TARGET_FILE:${ARG_NAME}>)
  else()
    add_test(NAME ${ARG_NAME} COMMAND $<TARGET_FILE:${ARG_NAME}>)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "TARVIO_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARVIO_BIN_DIR=${TARVIO_BIN_DIR};TARVIO_TEST_DIR=${CMAKE_BINARY_DIR}/tests")
endfunction()

# tarvio_script_test(NAME <name> COMMAND <cmd>... [GUI] [TIMEOUT <s>] [LABELS ...])
# A test driven by a script (AT-SPI readers in Python, shell checks).
function(tarvio_script_test)
  cmake_parse_arguments(ARG "GUI" "NAME;TIMEOUT" "COMMAND;LABELS" ${ARGN})
  if(ARG_GUI)
    add_test(NAME ${ARG_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/run_gui_test.sh ${ARG_COMMAND})
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "TARVIO_SOURCE_DIR=${PROJECT_SOURCE_DIR};TARVIO_BIN_DIR=${TARVIO_BIN_DIR};TARVIO_TEST_DIR=${CMAKE_BINARY_DIR}/tests")
endfunction()

# tarvio_bench(NAME <name> SOURCES <files>... LIBS <libs>...)
function(tarvio_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# Adds every direct sub-folder of the calling folder that has a CMakeLists.txt.
macro(tarvio_add_subfolders)
  file(GLOB _tarvio_children CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_child ${_tarvio_children})
    get_filename_component(_dir ${_child} DIRECTORY)
    add_subdirectory(${_dir})
  endforeach()
endmacro()
