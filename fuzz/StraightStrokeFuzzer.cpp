// Straight strokes with any start, end and note size (zero, negative, tiny,
// huge, infinite, NaN), alignment on and off, built twice in a row as a
// builder may be, for a pen record with and without its pen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "FuzzInput.h"
#include "FuzzPen.h"
#include "host/PenManager.h"
#include "platform/Model.h"
#include "util/StraightStroke.h"

using namespace Kelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    Fuzz::FuzzPen pen;
    pen.SetSize(in.Float());
    PenData penData;
    penData.name.Construct("FuzzPen");
    penData.pen = (flags & 2) ? nullptr : &pen;
    penData.color = static_cast<unsigned int>(in.Int32());

    StraightStrokeBuilder builder = StraightStroke::Builder();
    builder.StartPosition(in.Float(), in.Float())
        .EndPosition(in.Float(), in.Float())
        .NoteSize(in.Float(), in.Float())
        .Alignment((flags & 1) != 0)
        .Pen((flags & 4) ? nullptr : &penData);
    for (int round = 0; round < 2; ++round) {
        try {
            std::unique_ptr<ObjectStroke> stroke(builder.CreateStroke());
        } catch (const std::invalid_argument&) {
            // The documented answer for a missing pen record or pen.
        }
    }
    (void)StraightStroke::getAngleByTwoPoints(SmPoint{in.Float(), in.Float()}, SmPoint{in.Float(), in.Float()});
    return 0;
}
