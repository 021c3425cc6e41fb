add_executable(i18n-dump ${CMAKE_CURRENT_SOURCE_DIR}/i18n_dump.cpp)
target_link_libraries(i18n-dump PRIVATE i18n)
