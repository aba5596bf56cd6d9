# The Linux platform layer, the executable, the desktop tests and the benchmarks.
pkg_check_modules(LINUX_DESKTOP REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 dbusmenu-glib-0.4
  x11 xi xtst xres xcb xcb-xinput xcb-xkb xcb-xtest xkbcommon-x11 libpulse libsecret-1
  wayland-client xkbcommon gtk-layer-shell-0)
include(cmake/wayland_protocols.cmake)

dunra_sources(LINUX_SOURCES src/platform/linux)
if(LINUX_SOURCES)
  add_library(dunra_linux STATIC ${LINUX_SOURCES})
  target_link_libraries(dunra_linux PUBLIC dunra_app PkgConfig::LINUX_DESKTOP dunra_wayland_protocols)
  target_compile_definitions(dunra_linux PRIVATE DUNRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
else()
  add_library(dunra_linux INTERFACE)
  target_link_libraries(dunra_linux INTERFACE dunra_app PkgConfig::LINUX_DESKTOP dunra_wayland_protocols)
endif()

add_executable(dunra src/app/main.cpp)
target_link_libraries(dunra PRIVATE dunra_linux dunra_update_key)
# An installation of its own: the program and every file a release changes in lib/dunra, the
# folder an update replaces whole (it carries the marker that allows it), with bin/dunra a link
# to the program; the desktop entry and the icon put it in the desktop's menu. The program finds
# its legal texts beside itself (GtkShell::resource_dir).
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_launcher_check.cmake)
install(TARGETS dunra RUNTIME DESTINATION lib/dunra)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/legal DESTINATION lib/dunra)
# The Debian package leaves the marker out: the package manager updates that copy.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/self-update-marker DESTINATION lib/dunra RENAME .dunra-self-update
  COMPONENT self_update)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/dunra.svg DESTINATION share/icons/hicolor/scalable/apps)
install(CODE "set(DUNRA_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/packaging/dunra.desktop.in\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_launcher.cmake)

if(NOT DUNRA_TESTS)
  return()
endif()

# The program with a socket on which the desktop tests run script in its pages; never installed.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
add_executable(dunra_probe tests/probe/page_probe_main.cpp)
target_link_libraries(dunra_probe PRIVATE dunra_linux dunra_update_key PkgConfig::GIO_UNIX)

# The desktop tests install the program with the page probe and a throwaway update key of this
# build folder (its secret half never leaves it) and update it from a loopback feed: that
# program is installed only with the component "update_test", over the installed one.
find_program(MINISIGN_TOOL minisign REQUIRED)
set(UPDATE_TEST_KEY_DIR ${CMAKE_BINARY_DIR}/update-test-key)
if(NOT EXISTS ${UPDATE_TEST_KEY_DIR}/update.pub)
  file(MAKE_DIRECTORY ${UPDATE_TEST_KEY_DIR})
  execute_process(COMMAND ${MINISIGN_TOOL} -G -f -W -p update.pub -s update.key
    WORKING_DIRECTORY ${UPDATE_TEST_KEY_DIR} RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "minisign cannot make the update test key in ${UPDATE_TEST_KEY_DIR}")
  endif()
endif()
execute_process(COMMAND base64 -w0 update.pub WORKING_DIRECTORY ${UPDATE_TEST_KEY_DIR}
  OUTPUT_VARIABLE UPDATE_TEST_PUBKEY COMMAND_ERROR_IS_FATAL ANY)
dunra_update_key(dunra_update_test_key "${UPDATE_TEST_PUBKEY}")
add_executable(dunra_update_probe tests/probe/page_probe_main.cpp)
target_link_libraries(dunra_update_probe PRIVATE dunra_linux dunra_update_test_key PkgConfig::GIO_UNIX)
install(PROGRAMS $<TARGET_FILE:dunra_update_probe> DESTINATION lib/dunra RENAME dunra
  COMPONENT update_test EXCLUDE_FROM_ALL)

# The Wayland test desktop's own clients: its keyboard, and a window that records what reaches it.
add_executable(test_keyboard tests/tools/test_keyboard.cpp)
target_link_libraries(test_keyboard PRIVATE dunra_wayland_protocols PkgConfig::LINUX_DESKTOP)
add_executable(text_window tests/tools/text_window.cpp)
target_link_libraries(text_window PRIVATE PkgConfig::LINUX_DESKTOP)

# Desktop tests run inside the private test desktop (Xvfb, PulseAudio, D-Bus, keyring).
dunra_sources(DESKTOP_TEST_SOURCES tests/desktop)
add_executable(desktop_tests ${DESKTOP_TEST_SOURCES})
target_link_libraries(desktop_tests PRIVATE dunra_linux dunra_update_key dunra_test_fakes GTest::gtest_main GTest::gmock)
dunra_test_code(desktop_tests)
target_compile_definitions(desktop_tests PRIVATE DUNRA_BINARY="$<TARGET_FILE:dunra>"
  DUNRA_PROBE_BINARY="$<TARGET_FILE:dunra_probe>"
  DUNRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DUNRA_BUILD_DIR="${CMAKE_BINARY_DIR}" DUNRA_CMAKE="${CMAKE_COMMAND}"
  DUNRA_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots" DUNRA_UPDATE_TEST_KEY_DIR="${UPDATE_TEST_KEY_DIR}"
  DUNRA_TEST_KEYBOARD="$<TARGET_FILE:test_keyboard>" DUNRA_TEXT_WINDOW="$<TARGET_FILE:text_window>")
add_dependencies(desktop_tests dunra dunra_probe dunra_update_probe test_keyboard text_window)
add_test(NAME desktop
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop $<TARGET_FILE:desktop_tests> --gtest_filter=-*WithoutWindowManager*:*Sway*:*Kwin*:*Mutter*)
set_tests_properties(desktop PROPERTIES LABELS desktop TIMEOUT 900)
# The cases of a session with no window manager, on a display of their own.
add_test(NAME desktop_without_window_manager
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop $<TARGET_FILE:desktop_tests> --gtest_filter=*WithoutWindowManager*)
set_tests_properties(desktop_without_window_manager PROPERTIES LABELS desktop TIMEOUT 300
  ENVIRONMENT DUNRA_TEST_DESKTOP_WM=none)
# The cases that need a locked login keyring; in the run above they are skipped.
add_test(NAME desktop_locked_keyring
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop --locked-keyring $<TARGET_FILE:desktop_tests> --gtest_filter=LockedKeyring*)
set_tests_properties(desktop_locked_keyring PROPERTIES LABELS desktop TIMEOUT 300)
# The tests of the sway session (their names say so) in a test desktop of their own.
add_test(NAME desktop_sway
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop --sway $<TARGET_FILE:desktop_tests> --gtest_filter=*Sway*)
set_tests_properties(desktop_sway PROPERTIES LABELS desktop TIMEOUT 300)
# And those of the KWin session.
add_test(NAME desktop_kwin
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop --kwin $<TARGET_FILE:desktop_tests> --gtest_filter=*Kwin*)
set_tests_properties(desktop_kwin PROPERTIES LABELS desktop TIMEOUT 300)
# And those of the mutter session.
add_test(NAME desktop_mutter
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop --mutter $<TARGET_FILE:desktop_tests> --gtest_filter=*Mutter*)
set_tests_properties(desktop_mutter PROPERTIES LABELS desktop TIMEOUT 300)

find_package(benchmark REQUIRED)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(src ${BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  # Benchmarks drive the code with the tests' fakes.
  target_link_libraries(${name} PRIVATE dunra_linux dunra_update_key dunra_test_fakes benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE DUNRA_BINARY="$<TARGET_FILE:dunra>" DUNRA_BENCH_DIR="${CMAKE_SOURCE_DIR}/bench")
  add_dependencies(${name} dunra)
endforeach()
# The main window's figures are read through the page probe; the memory's floor is the program
# with its views made and no page loaded (never installed).
add_executable(dunra_blank_pages tests/probe/blank_pages_main.cpp)
target_link_libraries(dunra_blank_pages PRIVATE dunra_linux dunra_update_key)
target_compile_definitions(bench_desktop PRIVATE DUNRA_PROBE_BINARY="$<TARGET_FILE:dunra_probe>"
  DUNRA_BLANK_PAGES_BINARY="$<TARGET_FILE:dunra_blank_pages>" DUNRA_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots")
add_dependencies(bench_desktop dunra_probe dunra_blank_pages)
target_compile_definitions(bench_release_to_text PRIVATE DUNRA_TEST_KEYBOARD="$<TARGET_FILE:test_keyboard>"
  DUNRA_TEXT_WINDOW="$<TARGET_FILE:text_window>")
add_dependencies(bench_release_to_text test_keyboard text_window)

# Unit tests of the Linux platform's own logic, which needs no display: run with the unit suite.
dunra_sources(PLATFORM_TEST_SOURCES tests/platform)
add_executable(platform_tests ${PLATFORM_TEST_SOURCES})
target_link_libraries(platform_tests PRIVATE dunra_linux dunra_update_key dunra_test_fakes GTest::gtest_main)
dunra_test_code(platform_tests)
gtest_discover_tests(platform_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# The package lists of scripts/install-deps, and the Debian package installed, started and removed.
add_test(NAME install_lists COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/install_lists_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(install_lists PROPERTIES LABELS unit TIMEOUT 120)
add_test(NAME deb_install
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop ${CMAKE_SOURCE_DIR}/tests/packaging/deb_install_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(deb_install PROPERTIES LABELS desktop TIMEOUT 600)
