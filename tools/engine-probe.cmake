# The normal start without the window, driven over stdin/stdout by the integration tests.
add_executable(engine-probe ${CMAKE_CURRENT_LIST_DIR}/engine_probe.cpp)
target_link_libraries(engine-probe PRIVATE app audio settings support)
