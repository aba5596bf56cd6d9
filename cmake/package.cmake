# The Debian package of the program: `cmake --build <dir> --target deb` (make deb).
add_custom_target(deb
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-deb ${CMAKE_BINARY_DIR}
  DEPENDS dunra
  USES_TERMINAL
  COMMENT "Making the Debian package")
