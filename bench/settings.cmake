# Settings text, sealing and parsing, without the disk.
orvl_bench(settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp LIBS settings)
