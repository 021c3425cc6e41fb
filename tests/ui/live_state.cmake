# The interface's live state for the window module's tests and benchmarks (tests/ui/live_state.h).
if(NOT TARGET ui_live_state)
  add_library(ui_live_state STATIC ${CMAKE_SOURCE_DIR}/tests/ui/live_state.cpp)
  target_link_libraries(ui_live_state PUBLIC ui)
  target_include_directories(ui_live_state PUBLIC ${ORVL_KITS_INCLUDE})
  orvl_folder_private(ui_live_state ui)
endif()
