# The rack's speed in multiples of real time, and the rack-file measuring tool.
orvl_bench(rack SOURCES ${CMAKE_CURRENT_LIST_DIR}/fx/rack_bench.cpp LIBS fx)

add_executable(rack-file ${CMAKE_CURRENT_LIST_DIR}/fx/rack_file.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/fx/rack_file_args.cpp)
target_link_libraries(rack-file PRIVATE fx)
target_include_directories(rack-file PRIVATE ${ORVL_KITS_INCLUDE})
