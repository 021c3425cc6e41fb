# Third-octave spectrum of one 4096-sample block.
orvl_bench(analyzer SOURCES ${CMAKE_CURRENT_LIST_DIR}/analyzer_bench.cpp LIBS analyzer fx)
