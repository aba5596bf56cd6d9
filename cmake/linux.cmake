# The Linux platform layer, the executable, the desktop tests and the benchmarks.
pkg_check_modules(LINUX_DESKTOP REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 dbusmenu-glib-0.4
  x11 xi xtst xcb xcb-xinput xcb-xkb xcb-xtest xkbcommon-x11 libpulse libsecret-1)

dunra_sources(LINUX_SOURCES src/platform/linux)
if(LINUX_SOURCES)
  add_library(dunra_linux STATIC ${LINUX_SOURCES})
  target_link_libraries(dunra_linux PUBLIC dunra_app PkgConfig::LINUX_DESKTOP)
  target_compile_definitions(dunra_linux PRIVATE DUNRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
else()
  add_library(dunra_linux INTERFACE)
  target_link_libraries(dunra_linux INTERFACE dunra_app PkgConfig::LINUX_DESKTOP)
endif()

add_executable(dunra src/app/main.cpp)
target_link_libraries(dunra PRIVATE dunra_linux)
# The program finds its resources in share/dunra beside its bin folder (GtkShell::resource_dir).
install(TARGETS dunra RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/legal DESTINATION share/dunra)

# The program with a socket on which the desktop tests run script in its pages; never installed.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
add_executable(dunra_probe tests/probe/page_probe_main.cpp)
target_link_libraries(dunra_probe PRIVATE dunra_linux PkgConfig::GIO_UNIX)

# Desktop tests run inside the private test desktop (Xvfb, PulseAudio, D-Bus, keyring).
dunra_sources(DESKTOP_TEST_SOURCES tests/desktop)
add_executable(desktop_tests ${DESKTOP_TEST_SOURCES})
target_link_libraries(desktop_tests PRIVATE dunra_linux dunra_test_fakes GTest::gtest_main GTest::gmock)
dunra_test_code(desktop_tests)
target_compile_definitions(desktop_tests PRIVATE DUNRA_BINARY="$<TARGET_FILE:dunra>"
  DUNRA_PROBE_BINARY="$<TARGET_FILE:dunra_probe>"
  DUNRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" DUNRA_BUILD_DIR="${CMAKE_BINARY_DIR}" DUNRA_CMAKE="${CMAKE_COMMAND}"
  DUNRA_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots")
add_dependencies(desktop_tests dunra dunra_probe)
add_test(NAME desktop
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/test-desktop $<TARGET_FILE:desktop_tests>)
set_tests_properties(desktop PROPERTIES LABELS desktop TIMEOUT 900)

find_package(benchmark REQUIRED)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(src ${BENCH_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  # Benchmarks drive the code with the tests' fakes.
  target_link_libraries(${name} PRIVATE dunra_linux dunra_test_fakes benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE DUNRA_BINARY="$<TARGET_FILE:dunra>" DUNRA_BENCH_DIR="${CMAKE_SOURCE_DIR}/bench")
  add_dependencies(${name} dunra)
endforeach()
# The main window's figures are read through the page probe.
target_compile_definitions(bench_desktop PRIVATE DUNRA_PROBE_BINARY="$<TARGET_FILE:dunra_probe>"
  DUNRA_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots")
add_dependencies(bench_desktop dunra_probe)
