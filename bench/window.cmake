include(${CMAKE_SOURCE_DIR}/tests/ui/live_state.cmake)
orvl_bench(window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/window_bench.cpp LIBS platform ui ui_live_state)
# What is measured is the window module's own composition and layer rendering, which it offers
# no other folder: the benchmark sees its private headers.
orvl_folder_private(bench_window platform)
