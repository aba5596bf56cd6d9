# The page tests: node's test runner drives the built pages in Debian's headless Chromium
# (tests/pages; its packages come from the committed lockfile through scripts/install-deps).
file(GLOB PAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/pages/*.test.mjs)
add_test(NAME pages COMMAND ${NODE_TOOL} --test ${PAGE_TESTS}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/pages)
set_tests_properties(pages PROPERTIES LABELS pages TIMEOUT 900 ENVIRONMENT "DUNRA_DIST=${DIST_DIR}")
