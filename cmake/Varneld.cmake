# One static library per folder, from every source file in it.
function(varneld_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The floors of the game's code that tests link one by one, lowest first.
set(VARNELD_FLOORS core graphics effects game)

# One test executable per folder, from every source file in it, registered with CTest.
# ISOLATED runs every test case in a process of its own (for tests that run the whole program).
# FLOOR links that floor's library and, in place of the system globals module, which lives on
# the top floor, the singletons that floor and the ones under it need, each floor's defined in
# tests/<floor>/singletons.cpp.
function(varneld_test name)
  cmake_parse_arguments(ARG "ISOLATED" "FLOOR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/singletons\\.cpp$")
  if(NOT sources)
    return()
  endif()
  set(deps ${ARG_DEPS})
  if(ARG_FLOOR)
    list(FIND VARNELD_FLOORS ${ARG_FLOOR} top)
    if(top LESS 0)
      message(FATAL_ERROR "${name}: no floor ${ARG_FLOOR}")
    endif()
    list(APPEND deps varneld_${ARG_FLOOR})
    foreach(floor IN LISTS VARNELD_FLOORS)
      if(EXISTS ${PROJECT_SOURCE_DIR}/tests/${floor}/singletons.cpp)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/${floor}/singletons.cpp)
      endif()
      if(floor STREQUAL ARG_FLOOR)
        break()
      endif()
    endforeach()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp
                         ${PROJECT_SOURCE_DIR}/tests/graphics_stack.cpp)
  target_link_libraries(${name} PRIVATE ${deps} platform_testing GTest::gtest GTest::gmock ${CMAKE_DL_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests may read the laid-out data set, so it is built before them.
  add_dependencies(${name} varneld_data)
  target_compile_definitions(${name} PRIVATE VARNELD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             VARNELD_GAME_DIR="${VARNELD_RUNTIME_DIR}")
  set(env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  if(ARG_ISOLATED)
    include(GoogleTest)
    gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${env}" DISCOVERY_TIMEOUT 60)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
endfunction()
