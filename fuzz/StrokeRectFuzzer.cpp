// The stroke rectangle as the Java bridge asks for it: the native half
// receives a point array and pressure and timestamp arrays of independent
// lengths (each possibly null or empty), pads or cuts them to the point
// count, and asks the pen. The pen's own GetStrokeRect is also called
// directly with arrays of the point count, as the bridge hands them on.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "FuzzPen.h"
#include "bridge/KelvoPenNative.h"
#include "platform/Geometry.h"
#include "platform/String.h"

using namespace Kelvo;

namespace {

// Memory of one input only; the padding arithmetic is the same at any count.
constexpr uint32_t kMaxElements = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const uint32_t pointCount = in.Below(kMaxElements + 1);
    const uint32_t pressureCount = in.Below(kMaxElements + 1);
    const uint32_t timestampCount = in.Below(kMaxElements + 1);
    const float penSize = in.Float();
    const float rectSize = in.Float();
    const std::string text = in.Bytes(64);

    // Elements past the input's end read as zero: long arrays need no long
    // input.
    std::vector<PointF> points(pointCount);
    for (PointF& p : points) p = PointF{in.Float(), in.Float()};
    std::vector<float> pressures(pressureCount);
    for (float& p : pressures) p = in.Float();
    std::vector<int32_t> timestamps(timestampCount);
    for (int32_t& t : timestamps) t = in.Int32();

    Fuzz::FuzzPen pen;
    pen.SetSize(penSize);
    String label;
    const String* textArg = nullptr;
    if ((flags & 8) && label.Construct(text.c_str())) textArg = &label;

    // The Java glue hands over a null array as null with length 0.
    const PointF* pointArg = (flags & 1) ? nullptr : points.data();
    const float* pressureArg = (flags & 2) ? nullptr : pressures.data();
    const int32_t* timestampArg = (flags & 4) ? nullptr : timestamps.data();
    const int pc = pointArg ? static_cast<int>(pointCount) : 0;
    const int prc = pressureArg ? static_cast<int>(pressureCount) : 0;
    const int tc = timestampArg ? static_cast<int>(timestampCount) : 0;
    RectF r = KelvoPenNative::GetStrokeRect(&pen, pointArg, pc, pressureArg, prc, timestampArg, tc, rectSize,
                                            (flags & 16) != 0, textArg);
    (void)r;

    std::vector<float> paddedPressures(pointCount + 1, 0.0f);
    std::vector<long> paddedTimes(pointCount + 1, 0);
    for (uint32_t i = 0; i < pointCount && i < pressureCount; ++i) paddedPressures[i] = pressures[i];
    for (uint32_t i = 0; i < pointCount && i < timestampCount; ++i) paddedTimes[i] = timestamps[i];
    r = pen.GetStrokeRect(pointCount ? points.data() : nullptr, paddedPressures.data(), paddedTimes.data(),
                          static_cast<int>(pointCount), rectSize, (flags & 32) != 0, textArg);
    (void)r;
    return 0;
}
