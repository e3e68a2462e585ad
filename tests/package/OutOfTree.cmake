# Installs the build into a fresh prefix and, against that prefix alone, walks
# a plug-in author's way: builds the crayon plug-in (a row of the registry's
# table that the package does not ship) out of tree, has the registry create
# it by its pen name and draw with it natively, then, when there is a JVM,
# runs the installed pen check on it through the test the package's
# kelvo_add_pen_check added to the crayon's build, and replays a trace with it
# through the installed main job taking the plug-in from its build folder
# (native_createPen, native_draw, the finished Java bitmap).
#   -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DLIBDIR -DDATADIR -DCXX_COMPILER
#   -DKELVO_SANITIZE -DTOOLCHAIN_FILE -DCHILD_LAUNCHER
#   -DJAVA=<java, or empty to leave the JVM out> -DTRACE=<stroke trace> -DCTEST=<ctest>
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(plugin_dir ${WORK_DIR}/build)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# A cross build's author builds with the same toolchain file, and the checker
# runs behind the same emulator as the suite's programs.
set(cross)
if(TOOLCHAIN_FILE)
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
separate_arguments(launcher UNIX_COMMAND "${CHILD_LAUNCHER}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${plugin_dir}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DKELVO_SANITIZE=${KELVO_SANITIZE}
    ${cross})
run(${CMAKE_COMMAND} --build ${plugin_dir} -j2)
if(EXISTS ${prefix}/${LIBDIR}/libKelvoCrayon.so)
  message(FATAL_ERROR "the package ships a Crayon plug-in; the test's own would not be the one loaded")
endif()

# The registry opens plug-ins by bare file name; the loader searches
# LD_LIBRARY_PATH before the library's run path, which names only the prefix.
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${plugin_dir}
    ${launcher} ${plugin_dir}/crayon_check ${plugin_dir})
message("${last_output}")

if(JAVA)
  set(jars ${prefix}/${DATADIR}/java)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${plugin_dir}
      ${JAVA} -Djava.awt.headless=true -Djava.library.path=${prefix}/${LIBDIR}
      -cp ${jars}/KelvoPen.jar:${jars}/KelvoPenTools.jar com.orvane.android.sdk.pen.tools.DrawStroke
      --trace ${TRACE} --pen Crayon --plugin-dir ${plugin_dir} --size 6 --out ${WORK_DIR}/out)
  message("${last_output}")
  get_filename_component(real_plugin_dir ${plugin_dir} REALPATH)
  string(FIND "${last_output}" "plug-in: ${real_plugin_dir}/libKelvoCrayon.so" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the main job did not take the crayon from ${real_plugin_dir}")
  endif()
  if(NOT last_output MATCHES "inked pixels: ([0-9]+)" OR CMAKE_MATCH_1 EQUAL 0 OR NOT EXISTS ${WORK_DIR}/out/stroke.png)
    message(FATAL_ERROR "the main job drew nothing with the crayon")
  endif()
  # The author's check, as the package's kelvo_add_pen_check added it.
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${CTEST} --test-dir ${plugin_dir}
      -V --no-tests=error -R "^pen_check\\.Crayon$")
  message("${last_output}")
  if(NOT last_output MATCHES "kelvo-pen-check: no check failed")
    message(FATAL_ERROR "the pen check on the crayon did not report that no check failed")
  endif()
else()
  message("no JVM in this build: the main job's part is left out")
endif()
message("out-of-tree crayon: ok")
