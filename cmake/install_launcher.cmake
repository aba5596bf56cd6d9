# Run by `cmake --install`: the link P/bin/dunra to the program in P/lib/dunra, and the desktop
# entry that starts it through that link, named by the program's id (app.dunra.Dunra) as the
# AppStream metainfo of the Debian package names it. DUNRA_DESKTOP_TEMPLATE is set by the install rules.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${prefix}/bin")
file(REMOVE "${prefix}/bin/dunra")
file(CREATE_LINK "../lib/dunra/dunra" "${prefix}/bin/dunra" SYMBOLIC)
message(STATUS "Installing: ${prefix}/bin/dunra -> ../lib/dunra/dunra")

# The entry names the installed path (without DESTDIR), quoted as the desktop entry format asks.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/dunra")
foreach(special "\\" "\"" "`" "$")
  string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(DUNRA_EXEC "\"${exec}\"")
configure_file("${DUNRA_DESKTOP_TEMPLATE}" "${prefix}/share/applications/app.dunra.Dunra.desktop" @ONLY)
message(STATUS "Installing: ${prefix}/share/applications/app.dunra.Dunra.desktop")
