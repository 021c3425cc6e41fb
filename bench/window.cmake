orvl_bench(window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/window_bench.cpp LIBS platform ui)
