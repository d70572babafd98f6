# The loader's fixtures: pictures of every variant the decoders know, written
# by Qt, libpng, libjpeg, giflib, libtiff and libwebp's encoder and muxer or
# byte by byte, and the crafted files of the budget. The loader tests, the
# fuzz seed writer and the loader benchmarks link it; it needs no test
# framework.
pkg_check_modules(WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
add_library(quillet_loader_fixtures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fixtures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_fixtures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostile_files.cpp
)
target_include_directories(quillet_loader_fixtures PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(quillet_loader_fixtures
  PUBLIC quillet_loader Qt6::Gui PNG::PNG
  PRIVATE JPEG::JPEG GIF::GIF TIFF::TIFF PkgConfig::WEBP PkgConfig::WEBPMUX)
