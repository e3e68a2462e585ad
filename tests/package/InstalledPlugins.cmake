# Installs the build into a fresh prefix and fails when the installed library
# folder, where the registry looks for plug-ins, holds a fixture plug-in or
# misses a sample pen.
#   -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DFIXTURES=<Kelvo names> -DSHIPPED=<Kelvo names>
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed (${result}):\n${out}\n${err}")
endif()
if(NOT FIXTURES OR NOT SHIPPED)
  message(FATAL_ERROR "no fixture or shipped plug-in names given")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*libKelvo*.so*)
set(folders)
foreach(file ${installed})
  get_filename_component(folder ${file} DIRECTORY)
  list(APPEND folders ${folder})
endforeach()
list(REMOVE_DUPLICATES folders)
list(LENGTH folders count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the libraries are not installed into one folder: ${installed}")
endif()

foreach(name ${FIXTURES})
  if(EXISTS ${prefix}/${folders}/lib${name}.so)
    message(FATAL_ERROR "fixture plug-in installed: ${folders}/lib${name}.so")
  endif()
endforeach()
foreach(name ${SHIPPED})
  if(NOT EXISTS ${prefix}/${folders}/lib${name}.so)
    message(FATAL_ERROR "sample pen not installed: ${folders}/lib${name}.so (installed: ${installed})")
  endif()
endforeach()
message("installed plug-in folder ${folders}: ${installed}")
