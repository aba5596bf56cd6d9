# The libFuzzer harnesses of the readers of outside input: tests/fuzz/<name>.cpp becomes
# fuzz_<name>, linked with the support library and the reader sources below (a harness for
# another reader adds its source here). `make fuzz` builds them with clang and runs each.
set(FUZZ_READER_SOURCES
  src/core/data_dir.cpp
  src/core/list_records.cpp
  src/core/log.cpp
  src/core/settings_credentials.cpp
  src/core/settings_file.cpp
  src/core/unusable_file.cpp
)
list(TRANSFORM FUZZ_READER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(dunra_fuzz_readers STATIC ${FUZZ_READER_SOURCES})
target_link_libraries(dunra_fuzz_readers PUBLIC dunra_support)

file(GLOB FUZZ_HARNESSES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
foreach(harness ${FUZZ_HARNESSES})
  get_filename_component(name ${harness} NAME_WE)
  add_executable(fuzz_${name} ${harness})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE dunra_fuzz_readers)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
