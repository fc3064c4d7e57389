# quibweb: quibgfx's run in a web page, built with emscripten (make web).
# The framebuffer and the graphics display are quibgfx's; the page's
# window, keyboard test and clock replace the SDL window and the system's
# pauses, and the page (web/) shows the framebuffer in a canvas.
add_library(quibwebwindow STATIC platform/window_web.cpp platform/keyboard_web.cpp)
target_include_directories(quibwebwindow PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quibwebwindow PUBLIC quibgfxdraw)

add_library(quibwebclock STATIC platform/clock_web.cpp)
target_include_directories(quibwebclock PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quibwebclock PUBLIC quibsignals)

# The page shows the program's messages; there is no terminal to draw on.
add_library(quibwebconsole OBJECT platform/console_none.cpp)
target_include_directories(quibwebconsole PUBLIC ${PROJECT_SOURCE_DIR})

# quibplot's log reader and charts too: the page draws the run's years and
# its pool with them (app/webplot.cpp).
add_executable(quibweb app/webmain.cpp app/webask.cpp app/webplot.cpp app/gfxprofile.cpp)
target_link_libraries(quibweb PRIVATE quibdriver quibgraphics quibwebconsole quibsim quibwebwindow
  quibttywatch quibwebclock quibplotlib)
quib_version(quibweb)

# One script with the wasm inside, so that the page also runs from a
# local folder. The run blocks as in the other programs; Asyncify lets it
# give the browser its turn where the page's window and clock wait (the
# two calls below, and the exceptions' invokes on the way to them).
set(webexports _main _quibwebkey _quibwebframe _quibwebpicture _quibwebsnapshot _quibwebsurplus
  _quibwebyears _quibwebpoolcheck _quibwebpoolname _quibwebpoolsize _quibwebkeptname _quibwebtable
  _quibwebwords _quibwebchartopen _quibwebchartclose _quibwebchartfeed _quibwebchartyears
  _quibwebchartsvg _quibwebpoolsvg _malloc _free)
list(JOIN webexports "," webexports)
target_link_options(quibweb PRIVATE -fexceptions -sMODULARIZE=1 -sEXPORT_NAME=createQuib
  -sENVIRONMENT=web -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sINVOKE_RUN=0
  "-sEXPORTED_FUNCTIONS=[${webexports}]"
  "-sEXPORTED_RUNTIME_METHODS=[FS,ccall,callMain]"
  -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_STACK_SIZE=65536
  "-sASYNCIFY_IMPORTS=[quibpageyield,quibpagepause,invoke_*]"
  --js-library ${PROJECT_SOURCE_DIR}/web/library.js)
set_target_properties(quibweb PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/library.js)

# The page beside the script.
foreach(file index.html page.js)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${PROJECT_BINARY_DIR}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  list(APPEND webpage ${PROJECT_BINARY_DIR}/${file})
endforeach()
add_custom_target(quibwebpage ALL DEPENDS ${webpage})
add_dependencies(quibweb quibwebpage)
