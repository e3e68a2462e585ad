// The default pen, which the pen data list falls back to when a style cannot
// be made: a plain square brush.
#include "BrushPen.h"

namespace {

class DefaultPen : public KelvoPlugins::BrushPen {
public:
    DefaultPen() : BrushPen(KelvoPlugins::BrushShape::Square, 1.0f, 40.0f) {}
};

}  // namespace

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() { return KelvoPlugins::CreateBrushPen<DefaultPen>(); }
