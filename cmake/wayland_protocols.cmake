# The Wayland protocols the program speaks beyond the core one: client headers and code made by
# wayland-scanner from the vendored descriptions (and xdg-shell from wayland-protocols, which the
# layer shell's popups refer to, xdg-output for the outputs' places, and KWin's fake input from plasma-wayland-protocols). Code of other targets includes "<name>-client-protocol.h".
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols is not installed (scripts/install-deps)")
endif()
find_package(PlasmaWaylandProtocols REQUIRED)

set(WAYLAND_PROTOCOL_XMLS
  ${CMAKE_SOURCE_DIR}/src/platform/linux/wayland/protocols/wlr-layer-shell-unstable-v1.xml
  ${CMAKE_SOURCE_DIR}/src/platform/linux/wayland/protocols/wlr-data-control-unstable-v1.xml
  ${CMAKE_SOURCE_DIR}/src/platform/linux/wayland/protocols/wlr-foreign-toplevel-management-unstable-v1.xml
  ${CMAKE_SOURCE_DIR}/src/platform/linux/wayland/protocols/virtual-keyboard-unstable-v1.xml
  ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml
  ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)

set(WAYLAND_GENERATED_DIR ${CMAKE_BINARY_DIR}/wayland-protocols)
set(generated_code)
foreach(xml ${WAYLAND_PROTOCOL_XMLS})
  get_filename_component(name ${xml} NAME_WE)
  set(header ${WAYLAND_GENERATED_DIR}/${name}-client-protocol.h)
  set(code ${WAYLAND_GENERATED_DIR}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WAYLAND_GENERATED_DIR}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    # Private code: the interfaces stay out of the program's dynamic symbols, so libraries that
    # carry their own copies (gtk-layer-shell's layer shell and xdg-shell) keep theirs.
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  list(APPEND generated_code ${header} ${code})
endforeach()

add_library(dunra_wayland_protocols STATIC ${generated_code})
set_target_properties(dunra_wayland_protocols PROPERTIES UNITY_BUILD OFF)
target_include_directories(dunra_wayland_protocols PUBLIC ${WAYLAND_GENERATED_DIR})
target_link_libraries(dunra_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
