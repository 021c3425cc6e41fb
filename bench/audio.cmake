# Measuring tool of bench/engine-latency.sh: click latency from an application to a monitor.
pkg_check_modules(ORVL_BENCH_PULSE REQUIRED IMPORTED_TARGET libpulse)
add_executable(engine-latency-meter ${CMAKE_CURRENT_LIST_DIR}/engine_latency_meter.cpp)
target_link_libraries(engine-latency-meter PRIVATE PkgConfig::ORVL_BENCH_PULSE Threads::Threads)
# And the engine's own path, between its sink's monitor and the device's.
add_executable(engine-path-meter ${CMAKE_CURRENT_LIST_DIR}/engine_path_meter.cpp)
target_link_libraries(engine-path-meter PRIVATE PkgConfig::ORVL_BENCH_PULSE Threads::Threads)
