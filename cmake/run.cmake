# quibrun: the simulation with the graphics display and no screen. Its
# window records chosen years as a GIF; its console writes nothing, so
# standard output carries only its messages. No SDL.

# The recording window and the keyboard test that takes its frames.
add_library(quibrecorder STATIC platform/gifwindow.cpp platform/keyboard_gif.cpp)
target_include_directories(quibrecorder PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quibrecorder PUBLIC quibgfxdraw quibgif)

# The progress line on standard error.
add_library(quibstatus STATIC platform/statusline.cpp)
target_include_directories(quibstatus PUBLIC ${PROJECT_SOURCE_DIR})

# An object, so that it stands in for the terminal the display would use.
add_library(quibnoconsole OBJECT platform/console_none.cpp)
target_include_directories(quibnoconsole PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(quibrun app/main.cpp app/runprofile.cpp app/progress.cpp app/yeartable.cpp
  app/descent.cpp)
target_link_libraries(quibrun PRIVATE quibdriver quibgraphics quibnoconsole quibsim quibrecorder
  quibstatus quibttywatch quibclock)
quib_version(quibrun)

if(quib_tests)
  # Reads a recording back with giflib's decoder, frame by frame, for the
  # end-to-end tests.
  add_executable(quibgifdump tests/run/gifdump.cpp)
  target_link_libraries(quibgifdump PRIVATE GIF::GIF)
endif()

if(QUIB_BENCHMARKS)
  find_package(benchmark REQUIRED)
  # A quibrun year unrecorded and recorded.
  # quibrun's steps save the resume file through the run record's code.
  set(quib_runsteps app/runprofile.cpp app/progress.cpp app/yeartable.cpp app/descent.cpp
    app/resumefile.cpp app/runrecord.cpp)
  add_executable(quibrunbench bench/run_bench.cpp ${quib_runsteps})
  target_link_libraries(quibrunbench PRIVATE quibgraphics quibnoconsole quibsim quibrecorder
    quibstatus quibclock quibhash nlohmann_json::nlohmann_json benchmark::benchmark)
  # One row of make bench's scaling table per run, options as quibrun's.
  add_executable(quibscalebench bench/scale_bench.cpp ${quib_runsteps})
  target_link_libraries(quibscalebench PRIVATE quibgraphics quibnoconsole quibsim quibrecorder
    quibstatus quibclock quibhash nlohmann_json::nlohmann_json)
  quib_version(quibscalebench)
endif()
