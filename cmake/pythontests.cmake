# Registers every Python test file matching a pattern as one ctest test,
# run with unittest in its own folder, with the environment it needs.
function(quib_python_tests prefix dir pattern timeout)
  file(GLOB scripts CONFIGURE_DEPENDS ${dir}/${pattern})
  foreach(src ${scripts})
    get_filename_component(name ${src} NAME_WE)
    add_test(NAME ${prefix}.${name}
      COMMAND ${Python3_EXECUTABLE} -m unittest -v ${name}
      WORKING_DIRECTORY ${dir})
    set_tests_properties(${prefix}.${name} PROPERTIES ENVIRONMENT "${ARGN}" TIMEOUT ${timeout})
  endforeach()
endfunction()
