# A stand-in sister application for the sound-chain integration tests.
pkg_check_modules(ORVL_PEER_PULSE REQUIRED IMPORTED_TARGET libpulse)
add_executable(sister-peer ${CMAKE_CURRENT_LIST_DIR}/sister_peer.cpp)
target_link_libraries(sister-peer PRIVATE PkgConfig::ORVL_PEER_PULSE)
