# The areas (labels) whose unit and integration tests the ThreadSanitizer build compiles into
# zelvo_tsan_tests and runs (scripts/test): the runtime's primitives, IMAP, the accounts and the
# commands, where the threads meet.
set(ZELVO_TSAN_AREAS runtime imap accounts commands)

# zelvo_add_test(NAME <name> SOURCES <files...> LIBS <targets...> LABELS <labels...>
#                [FIXTURES <fixtures...>] [TIMEOUT <s>] [ENV <VAR=value...>])
# Builds one GoogleTest program and registers it as one CTest test. LABELS carry the area and the
# kind (unit, integration, e2e, fuzz); FIXTURES names the peers the test needs (see tests/peers).
function(zelvo_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zelvo_test_support GTest::gtest GTest::gtest_main
                                          GTest::gmock)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if("unit" IN_LIST T_LABELS)
    add_dependencies(zelvo_unit_tests ${T_NAME})
  endif()
  foreach(area ${ZELVO_TSAN_AREAS})
    if(area IN_LIST T_LABELS AND NOT "e2e" IN_LIST T_LABELS)
      add_dependencies(zelvo_tsan_tests ${T_NAME})
      break()
    endif()
  endforeach()
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  set(env "ZELVO_PEERS_DIR=${CMAKE_BINARY_DIR}/peers" "ZELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "ZELVO_BINARY_DIR=${CMAKE_BINARY_DIR}" ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
endfunction()

# zelvo_add_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...> [SECONDS <s>])
# A libFuzzer target, built only with -DZELVO_FUZZ=ON under clang; CTest runs it for SECONDS. It
# starts from the seed inputs in <name>_seeds/ beside its CMakeLists.txt when that folder exists
# (taken from the unit tests' tables); what it finds goes to a corpus folder in the build tree.
function(zelvo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ZELVO_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(zelvo_fuzz_targets ${F_NAME})
  set(seeds "")
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${F_NAME}_seeds)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${F_NAME}_seeds)
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=2048
                                  ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus ${seeds})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus)
  set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz" TIMEOUT 600)
endfunction()

# Adds every direct subfolder of DIR that holds a CMakeLists.txt, so that each component owns its
# own build file and no shared list has to be edited when one is added.
function(zelvo_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# zelvo_add_benchmark(NAME <name> COMMAND <command...> [SMALL <args...>] [FULL <args...>]
#                     LABELS <labels...> [FIXTURES <fixtures...>] [ENV <VAR=value...>]
#                     [SMALL_ENV <VAR=value...>] [WORKING_DIRECTORY <dir>] [TIMEOUT <s>])
# Registers one benchmark twice: <name> runs COMMAND SMALL (with SMALL_ENV) in every CTest run, so
# that it keeps building and working; <name>_full runs COMMAND FULL, the size whose figures matter,
# only under `ctest -C full` (what bench/run does). CTest starts the FIXTURES' peers for both.
function(zelvo_add_benchmark)
  cmake_parse_arguments(B "" "NAME;WORKING_DIRECTORY;TIMEOUT"
                        "COMMAND;SMALL;FULL;LABELS;FIXTURES;ENV;SMALL_ENV" ${ARGN})
  if(NOT B_TIMEOUT)
    set(B_TIMEOUT 300)
  endif()
  if(NOT B_WORKING_DIRECTORY)
    set(B_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(env "ZELVO_PEERS_DIR=${CMAKE_BINARY_DIR}/peers" "ZELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "ZELVO_BINARY_DIR=${CMAKE_BINARY_DIR}" ${B_ENV})
  add_test(NAME ${B_NAME} COMMAND ${B_COMMAND} ${B_SMALL} WORKING_DIRECTORY ${B_WORKING_DIRECTORY})
  set(small_env ${env} ${B_SMALL_ENV})
  set_tests_properties(${B_NAME} PROPERTIES LABELS "${B_LABELS}" TIMEOUT ${B_TIMEOUT}
                                            ENVIRONMENT "${small_env}")
  add_test(NAME ${B_NAME}_full CONFIGURATIONS full COMMAND ${B_COMMAND} ${B_FULL}
           WORKING_DIRECTORY ${B_WORKING_DIRECTORY})
  set_tests_properties(${B_NAME}_full PROPERTIES LABELS "${B_LABELS}" TIMEOUT 7200
                                                 ENVIRONMENT "${env}")
  if(B_FIXTURES)
    set_tests_properties(${B_NAME} ${B_NAME}_full PROPERTIES FIXTURES_REQUIRED "${B_FIXTURES}")
  endif()
endfunction()

# zelvo_benchmarks_take_turns()
# Called at the end of a benchmark's folder: its tests print timings, so they run one benchmark at
# a time, each counted as two of CTest's slots; the figures are not bent by another benchmark and
# the suite beside them keeps its share of the machine.
function(zelvo_benchmarks_take_turns)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES RESOURCE_LOCK benchmark PROCESSORS 2)
  endif()
endfunction()
