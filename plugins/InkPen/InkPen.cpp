// The sample ink pen: a round, pressure-sensitive brush.
#include "BrushPen.h"

namespace {

class InkPen : public KelvoPlugins::BrushPen {
public:
    InkPen() : BrushPen(KelvoPlugins::BrushShape::Round, 1.0f, 72.0f) {}
};

}  // namespace

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() { return KelvoPlugins::CreateBrushPen<InkPen>(); }
