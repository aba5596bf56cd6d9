# The pages of dist/, each Brotli-compressed and compiled into the asset table of src/context.
find_program(BROTLI_TOOL brotli REQUIRED)
add_executable(embed_assets ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cpp)

file(GLOB_RECURSE DIST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dist/*)
set(ASSET_ARGS)
set(ASSET_STREAMS)
foreach(file ${DIST_FILES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/dist ${file})
  set(stream ${CMAKE_BINARY_DIR}/assets/${rel}.br)
  get_filename_component(stream_dir ${stream} DIRECTORY)
  add_custom_command(OUTPUT ${stream}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stream_dir}
    COMMAND ${BROTLI_TOOL} --best --force --output=${stream} ${file}
    DEPENDS ${file} VERBATIM)
  list(APPEND ASSET_ARGS /${rel} ${stream})
  list(APPEND ASSET_STREAMS ${stream})
endforeach()

set(ASSET_TABLE_CPP ${CMAKE_BINARY_DIR}/generated/asset_table.cpp)
add_custom_command(OUTPUT ${ASSET_TABLE_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed_assets ${ASSET_TABLE_CPP} ${ASSET_ARGS}
  DEPENDS embed_assets ${ASSET_STREAMS} VERBATIM)
target_sources(dunra_app PRIVATE ${ASSET_TABLE_CPP})
