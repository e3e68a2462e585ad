# cmake -DHEADER=<GLES3/gl3.h> -DOUTPUT=<file> -DHANDWRITTEN=<names> -P GenerateWrappers.cmake
#
# Writes the interposer's wrappers from the header's own prototypes, so that
# every GLES 3.0 entry point the header declares is wrapped with exactly its
# signature: one KELVO_GLWATCH_WRAP(return, name, (parameters), (arguments))
# line per function not in HANDWRITTEN (those have bodies of their own in
# GLWatchInterposer.cpp), then KELVO_GLWATCH_ENTRY(name) for every function,
# the table eglGetProcAddress answers from.
if(NOT HEADER OR NOT OUTPUT)
  message(FATAL_ERROR "HEADER and OUTPUT are required")
endif()
file(STRINGS ${HEADER} prototypes REGEX "^GL_APICALL .* GL_APIENTRY gl[A-Za-z0-9_]+ \\(.*\\);$")
set(wraps "")
set(entries "")
set(count 0)
foreach(line IN LISTS prototypes)
  if(NOT line MATCHES "^GL_APICALL (.+) GL_APIENTRY (gl[A-Za-z0-9_]+) \\((.*)\\);$")
    message(FATAL_ERROR "cannot read the prototype: ${line}")
  endif()
  set(result "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(parameters "${CMAKE_MATCH_3}")
  set(arguments "")
  if(NOT parameters STREQUAL "void")
    string(REPLACE "," ";" parts "${parameters}")
    foreach(part IN LISTS parts)
      string(STRIP "${part}" part)
      if(NOT part MATCHES "([A-Za-z_][A-Za-z0-9_]*)$")
        message(FATAL_ERROR "${name}: no parameter name in '${part}'")
      endif()
      list(APPEND arguments "${CMAKE_MATCH_1}")
    endforeach()
  endif()
  list(JOIN arguments ", " arguments)
  list(FIND HANDWRITTEN ${name} handwritten)
  if(handwritten EQUAL -1)
    string(APPEND wraps "KELVO_GLWATCH_WRAP(${result}, ${name}, (${parameters}), (${arguments}))\n")
  endif()
  string(APPEND entries "KELVO_GLWATCH_ENTRY(${name})\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 200)
  message(FATAL_ERROR "only ${count} GLES prototypes in ${HEADER}: not the GLES 3 header expected")
endif()
file(WRITE ${OUTPUT}.tmp "// Generated from ${HEADER} by GenerateWrappers.cmake: ${count} entry points.\n"
  "#ifdef KELVO_GLWATCH_WRAP\n${wraps}#endif\n#ifdef KELVO_GLWATCH_ENTRY\n${entries}#endif\n")
# Only a changed text touches the file, so an unchanged header rebuilds nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
