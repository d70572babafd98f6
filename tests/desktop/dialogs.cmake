# The real Open and Color dialogs, alone and in the real window, driven as a
# user would in the offscreen platform.
add_executable(quillet_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp)
target_link_libraries(quillet_dialog_tests PRIVATE quillet_desktop quillet_dialogs Qt6::Test GTest::gtest)
gtest_discover_tests(quillet_dialog_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS desktop ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60
)

# The dialogs keep and read no state: a program of its own, whose Qt gets a
# fresh configuration folder before the application is made.
add_executable(quillet_dialog_state_tests ${CMAKE_CURRENT_LIST_DIR}/dialog_state_test.cpp)
target_link_libraries(quillet_dialog_state_tests PRIVATE quillet_desktop Qt6::Test GTest::gtest)
gtest_discover_tests(quillet_dialog_state_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS desktop ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60
)
