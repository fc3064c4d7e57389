# quibgfx: the simulation with the graphics display, drawn into a
# framebuffer that an SDL window shows. The framebuffer builds apart so that
# the tests and the benchmark draw without a window.
find_package(SDL2 REQUIRED)

add_library(quibgfxdraw STATIC platform/graphics.cpp platform/font8x8.cpp)
target_include_directories(quibgfxdraw PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(quibgfx core/main.cpp display/graphics.cpp display/gfxprogram.cpp
  platform/window_sdl.cpp platform/keyboard_sdl.cpp)
target_link_libraries(quibgfx PRIVATE quibsim quibgfxdraw quibclock quibsignals
  quibsavefile quibconsole quibsim SDL2::SDL2)

if(QUIB_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
  set(gfxtests ${CMAKE_CURRENT_SOURCE_DIR}/tests/gfx)

  # The display and the framebuffer, with a window, keyboard, clock and
  # terminal that only record.
  add_executable(quibgfxtests ${gfxtests}/framebuffer_test.cpp ${gfxtests}/display_test.cpp
    ${gfxtests}/fakes.cpp display/graphics.cpp display/gfxprogram.cpp)
  target_include_directories(quibgfxtests PRIVATE ${gfxtests})
  target_link_libraries(quibgfxtests PRIVATE quibsim quibgfxdraw quibsignals quibsavefile
    quibsim GTest::gtest GTest::gtest_main)
  gtest_discover_tests(quibgfxtests DISCOVERY_TIMEOUT 30)

  # The SDL window and keyboard on SDL's headless driver.
  add_executable(quibgfxwindowtests ${gfxtests}/window_test.cpp
    platform/window_sdl.cpp platform/keyboard_sdl.cpp)
  target_link_libraries(quibgfxwindowtests PRIVATE quibgfxdraw quibclock quibsignals
    quibconsole SDL2::SDL2 GTest::gtest GTest::gtest_main)
  gtest_discover_tests(quibgfxwindowtests DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy")

  # The real program under its own virtual X server.
  quib_python_tests(e2e ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e "gfx_*.py" 300
    "QUIBGFX=$<TARGET_FILE:quibgfx>;QUIB_GOLDEN_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/golden")
endif()

if(QUIB_BENCH)
  find_package(benchmark REQUIRED)
  # One default year drawn into the framebuffer, no window.
  add_executable(quibgfxbench bench/gfxbench.cpp display/graphics.cpp display/gfxprogram.cpp)
  target_link_libraries(quibgfxbench PRIVATE quibsim quibgfxdraw quibclock quibsignals
    quibsavefile quibconsole quibsim benchmark::benchmark)
endif()
