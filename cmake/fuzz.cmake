# The libFuzzer harnesses of the readers of outside input: tests/fuzz/<name>.cpp becomes
# fuzz_<name>, linked with the support library and the reader sources below (a harness for
# another reader adds its source here). `make fuzz` builds them with clang and runs each.
set(FUZZ_READER_SOURCES
  src/account/auth_records.cpp
  src/account/service_call.cpp
  src/account/stats_record.cpp
  src/capture/sample_conversion.cpp
  src/context/updater/update_feed.cpp
  src/core/data_dir.cpp
  src/core/http_client.cpp
  src/core/list_records.cpp
  src/core/log.cpp
  src/core/settings_credentials.cpp
  src/core/settings_file.cpp
  src/core/sign_in_origin.cpp
  src/core/text_helpers.cpp
  src/core/unusable_file.cpp
  src/pipeline/cleanup_prompt.cpp
  src/pipeline/cleanup_prompt_texts.cpp
  src/pipeline/correction_learning.cpp
  src/pipeline/dictionary_replace.cpp
  src/pipeline/dictionary_terms.cpp
  src/pipeline/snippets_expand.cpp
  src/pipeline/soniox_messages.cpp
  src/pipeline/text_chars.cpp
  src/pipeline/trigger_search.cpp
)
list(TRANSFORM FUZZ_READER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(dunra_fuzz_readers STATIC ${FUZZ_READER_SOURCES})
# In a unit with the others these two would bring the whole unit's references into every harness
# that reads a service reply, and those references lead beyond the readers.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/account/service_call.cpp
  ${CMAKE_SOURCE_DIR}/src/account/auth_records.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(dunra_fuzz_readers PUBLIC dunra_support)

# The page bridge's harness runs the whole command table: the program's code above the platform
# layer, in place of the readers alone.
dunra_sources(FUZZ_APP_SOURCES src/core src/capture src/pipeline src/account src/context)
add_library(dunra_fuzz_app STATIC ${FUZZ_APP_SOURCES})
target_link_libraries(dunra_fuzz_app PUBLIC dunra_support)

file(GLOB FUZZ_HARNESSES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
foreach(harness ${FUZZ_HARNESSES})
  get_filename_component(name ${harness} NAME_WE)
  add_executable(fuzz_${name} ${harness})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(name STREQUAL "bridge_commands")
    target_link_libraries(fuzz_${name} PRIVATE dunra_fuzz_app dunra_update_key)
  else()
    target_link_libraries(fuzz_${name} PRIVATE dunra_fuzz_readers)
  endif()
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
# The archive harness compresses its input itself.
find_package(ZLIB REQUIRED)
target_link_libraries(fuzz_archive_unpack PRIVATE ZLIB::ZLIB)
