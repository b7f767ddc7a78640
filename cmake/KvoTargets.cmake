# Warnings are errors on our own code (not on third-party headers).
function(kvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# kvo_library(name SOURCES ... DEPENDS ...): one static library per folder.
function(kvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  kvo_warnings(${name})
endfunction()

# kvo_test(name SOURCES ... DEPENDS ... [LABELS ...] [RESOURCE_LOCK lock]): one GoogleTest binary,
# registered with CTest; the cases of binaries that name one lock run one at a time.
function(kvo_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest kvo_test_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE KVO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
                                              KVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  kvo_warnings(${name})
  include(GoogleTest)
  set(properties LABELS "${ARG_LABELS}")
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${properties})
endfunction()

# kvo_plugin_library(name SOURCES ... DEPENDS ...): a library the host loads
# with dlopen. The symbols it shares with the host (the event loop, Asio's
# per-thread and per-type statics) resolve to the host's copies, which the
# host exports (ENABLE_EXPORTS): one loop and one Asio in the process.
function(kvo_plugin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  kvo_warnings(${name})
endfunction()

# kvo_link_jemalloc(target): the program allocates with jemalloc, whose
# per-thread caches suit programs that free in bulk or on another thread
# than the one that allocated. The sanitizer builds keep their own allocator.
function(kvo_link_jemalloc target)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  find_library(KVO_JEMALLOC jemalloc)
  if(NOT KVO_JEMALLOC)
    message(FATAL_ERROR "jemalloc, the memory allocator of kvohost and kvoMusicManagement, is missing: run scripts/bootstrap")
  endif()
  target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" ${KVO_JEMALLOC} "-Wl,--pop-state")
endfunction()
