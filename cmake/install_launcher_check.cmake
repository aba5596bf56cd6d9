# Run by `cmake --install` before anything is installed: bin/dunra must be free or already the
# link that install_launcher.cmake makes, so that another program's file of that name is never
# replaced and a refused install leaves nothing behind.
set(launcher "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/dunra")
set(own_target "../lib/dunra/dunra")
if(IS_SYMLINK "${launcher}")
  file(READ_SYMLINK "${launcher}" target)
  if(NOT target STREQUAL own_target)
    message(FATAL_ERROR "${launcher} is a link to ${target}, not to ${own_target}: another program's name. "
      "Nothing was installed; remove it or install into another prefix.")
  endif()
elseif(EXISTS "${launcher}")
  message(FATAL_ERROR "${launcher} already exists and is not this program's link to ${own_target}. "
    "Nothing was installed; remove it or install into another prefix.")
endif()
