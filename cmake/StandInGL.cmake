# KELVO_STANDIN_GL: the stand-in renderer's thread owns an OpenGL ES 3
# context (EGL, on a GPU's device display or Mesa's surfaceless one), bitmaps
# are textures and canvases framebuffers, and the sample pens' twins draw
# with shaders. Off, the stand-ins keep pixels in memory and the twins
# rasterise in software: the path the benchmarks compare GL against.
#
# With KELVO_SIBLINGS=external the option says what the given stand-ins were
# built with, so that the sample pens draw the same way and the GL tests run
# against them. GL never reaches libKelvoPenCommon: the stand-ins link it
# privately, and only plug-ins and tests that draw with GLES use it.
option(KELVO_STANDIN_GL "Stand-ins on OpenGL ES 3 through EGL, sample pens drawing with GLES" ON)
if(KELVO_STANDIN_GL)
  find_path(KELVO_EGL_INCLUDE_DIR EGL/egl.h REQUIRED)
  find_path(KELVO_GLES3_INCLUDE_DIR GLES3/gl3.h REQUIRED)
  find_library(KELVO_EGL_LIBRARY EGL REQUIRED)
  find_library(KELVO_GLES_LIBRARY GLESv2 REQUIRED)
endif()

# For a stand-in library, plug-in or test that issues GL calls itself.
function(kelvo_use_standin_gl target)
  target_include_directories(${target} PRIVATE ${KELVO_EGL_INCLUDE_DIR} ${KELVO_GLES3_INCLUDE_DIR})
  target_link_libraries(${target} PRIVATE ${KELVO_EGL_LIBRARY} ${KELVO_GLES_LIBRARY})
  target_compile_definitions(${target} PRIVATE KELVO_STANDIN_GL=1)
endfunction()
