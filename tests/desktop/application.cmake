# The application as the desktop sees it: its icon files against the window's
# icon, its desktop entry, and the end on SIGTERM.
add_executable(quillet_application_tests
  ${CMAKE_CURRENT_LIST_DIR}/desktop_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_test.cpp
)
target_link_libraries(quillet_application_tests PRIVATE quillet_desktop Qt6::Test GTest::gtest)
target_compile_definitions(quillet_application_tests PRIVATE
  QUILLET_DATA_DIR="${PROJECT_SOURCE_DIR}/data"
  QUILLET_ICON_DIR="${PROJECT_SOURCE_DIR}/data/icons/hicolor"
  "QUILLET_ICON_SIZES=${QUILLET_ICON_SIZES_C}")
gtest_discover_tests(quillet_application_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS desktop ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60
)
