// Drawing into a pen canvas with GLES off the device (KELVO_STANDIN_GL
// builds of the stand-ins only). Not part of the platform contract: on a
// device the toolkit's graphics library binds a canvas its own way.
#pragma once

#include "platform/Graphics.h"
#include "platform/KelvoExport.h"

namespace KelvoStandIn {

// [render thread of the canvas's queue] Binds the framebuffer that draws into
// the canvas's bitmap (GL_FRAMEBUFFER) and sets the viewport to the whole
// bitmap; returns its name. Row 0 of the framebuffer is the bitmap's top row.
// 0 (nothing bound) for a canvas of another thread, of another library or of
// an empty bitmap.
KELVO_EXPORT unsigned BindCanvasFramebuffer(Kelvo::IKVPenCanvas* canvas);

}  // namespace KelvoStandIn
