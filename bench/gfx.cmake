orvl_bench(gfx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gfx_bench.cpp LIBS gfx)
