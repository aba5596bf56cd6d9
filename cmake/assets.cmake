# The front-end folder: web/build.mjs writes the pages with their partials inlined, the
# translation module and the vendored assets into build/dist, exactly the files of
# web/inventory.txt; each is Brotli-compressed and compiled into the asset table of src/context.
find_program(BROTLI_TOOL brotli REQUIRED)
find_program(NODE_TOOL node REQUIRED)
add_executable(embed_assets ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cpp)

set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/inventory.txt)
file(STRINGS ${CMAKE_SOURCE_DIR}/web/inventory.txt ASSET_KEYS REGEX "^/")
file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set(DIST_FILES)
foreach(key ${ASSET_KEYS})
  list(APPEND DIST_FILES ${DIST_DIR}${key})
endforeach()
# The files are byproducts: unchanged ones keep their time, so only changed ones are compressed.
add_custom_command(OUTPUT ${DIST_DIR}/.built BYPRODUCTS ${DIST_FILES}
  COMMAND ${NODE_TOOL} ${CMAKE_SOURCE_DIR}/web/build.mjs ${DIST_DIR}
  DEPENDS ${WEB_SOURCES} VERBATIM)
add_custom_target(front_end DEPENDS ${DIST_DIR}/.built)

set(ASSET_ARGS)
set(ASSET_STREAMS)
foreach(key ${ASSET_KEYS})
  set(stream ${CMAKE_BINARY_DIR}/assets${key}.br)
  get_filename_component(stream_dir ${stream} DIRECTORY)
  add_custom_command(OUTPUT ${stream}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stream_dir}
    COMMAND ${BROTLI_TOOL} --best --force --output=${stream} ${DIST_DIR}${key}
    DEPENDS ${DIST_DIR}${key} VERBATIM)
  list(APPEND ASSET_ARGS ${key} ${stream})
  list(APPEND ASSET_STREAMS ${stream})
endforeach()

set(ASSET_TABLE_CPP ${CMAKE_BINARY_DIR}/generated/asset_table.cpp)
add_custom_command(OUTPUT ${ASSET_TABLE_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed_assets ${ASSET_TABLE_CPP} ${ASSET_ARGS}
  DEPENDS embed_assets ${ASSET_STREAMS} VERBATIM)
target_sources(dunra_app PRIVATE ${ASSET_TABLE_CPP})
