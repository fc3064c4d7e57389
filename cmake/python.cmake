# The Python module quib (python/), with -DQUIB_PYTHON=ON: the simulation
# library under pybind11, for the interpreter that Python_EXECUTABLE names
# (make test names Debian's, whose numpy and pandas come from apt). It sits
# beside the programs, on the library: quibrun's options and defaults come
# from quibrun's profile, the null display draws nothing, and the stop test
# is the module's own.
option(QUIB_PYTHON "Build the Python module quib (needs pybind11, and numpy and pandas to use)" OFF)
if(NOT QUIB_PYTHON)
  return()
endif()
if(NOT TARGET quibrun)
  message(FATAL_ERROR "QUIB_PYTHON needs quibrun (QUIB_RUN=ON): the module takes its options")
endif()

# FindPython's own prefix, apart from the tests' Python3: pybind11 takes
# the interpreter found here.
find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module)
find_package(pybind11 2.6 CONFIG REQUIRED)
execute_process(COMMAND ${Python_EXECUTABLE} -c "import numpy, pandas"
  RESULT_VARIABLE quib_python_numpy OUTPUT_QUIET ERROR_QUIET)
if(NOT quib_python_numpy EQUAL 0)
  message(FATAL_ERROR "QUIB_PYTHON: ${Python_EXECUTABLE} has no numpy or pandas; name one that has "
    "them with -DPython_EXECUTABLE=... (on Debian /usr/bin/python3, with python3-numpy and "
    "python3-pandas)")
endif()

# The module is a shared object, so what it links is built again as
# position-independent code: the programs keep their own objects. The
# parts are quibrun's, found from its targets so that a file added to them
# comes along: the library, the platform pieces, quibrun's profile and
# progress (not its main or its driver, whose stop test the module has its
# own of), and the run record.
set(quib_python_parts)
foreach(lib quibsim quibsignals quibsavefile quibclock quibhash quibnoconsole quibgfxdraw quibgif
    quibrecorder quibstatus)
  get_target_property(sources ${lib} SOURCES)
  list(APPEND quib_python_parts ${sources})
endforeach()
get_target_property(sources quibrun SOURCES)
list(FILTER sources INCLUDE REGEX "^app/")
list(FILTER sources EXCLUDE REGEX "^app/main\\.cpp$")
list(APPEND quib_python_parts ${sources} app/runrecord.cpp app/resumefile.cpp standins/nulldisplay.cpp)
add_library(quibpythonparts OBJECT ${quib_python_parts})
set_target_properties(quibpythonparts PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(quibpythonparts PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quibpythonparts PUBLIC Threads::Threads GIF::GIF OpenSSL::Crypto
  PRIVATE nlohmann_json::nlohmann_json)

pybind11_add_module(quib MODULE python/quibmodule.cpp python/pools.cpp python/runs.cpp)
target_link_libraries(quib PRIVATE quibpythonparts)
# build/python/quib*.so: PYTHONPATH=build/python finds it without an install.
set_target_properties(quib PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/python)
quib_version(quib)

# Where the interpreter keeps packages, under the install prefix: its own
# package folder's path below the data folder of the same scheme (Debian:
# lib/python3.11/dist-packages, as in /usr/local; elsewhere site-packages).
execute_process(COMMAND ${Python_EXECUTABLE} -c
  "import os, sysconfig; print(os.path.relpath(sysconfig.get_path('platlib'), sysconfig.get_path('data')))"
  OUTPUT_VARIABLE quib_python_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QUIB_PYTHON_DIR ${quib_python_dir} CACHE STRING
  "Where cmake --install puts the Python module, under the prefix")
install(TARGETS quib LIBRARY DESTINATION ${QUIB_PYTHON_DIR} COMPONENT python)

# The module's tests (pytest, one ctest test a file) and the notebook's
# run, with the interpreter the module is for and the module of this build.
if(quib_tests)
  file(GLOB scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/python/test_*.py)
  foreach(src ${scripts})
    get_filename_component(name ${src} NAME_WE)
    add_test(NAME python.${name}
      COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider ${src}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/python)
    set_tests_properties(python.${name} PROPERTIES TIMEOUT 600 ENVIRONMENT
      "PYTHONPATH=$<TARGET_FILE_DIR:quib>;PYTHONDONTWRITEBYTECODE=1;QUIBRUN=$<TARGET_FILE:quibrun>;QUIB_BUILD=${PROJECT_BINARY_DIR};QUIB_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUIB_PYTHON_DIR=${QUIB_PYTHON_DIR};PYDEVD_DISABLE_FILE_VALIDATION=1")
  endforeach()
endif()
