// Motion-event sequences as a stylus may deliver them, and as a broken one
// or a broken caller may: any action (unknown ones too), times that go
// backwards or overflow, NaN, infinities and huge coordinates, several
// pointers, empty and long histories, and transforms carried by the events.
// Each event goes through a Kalman filter and a beautifier that live for the
// whole input, as they live for a pen's strokes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "filter/PenKalmanFilter.h"
#include "filter/PointBeautifier.h"
#include "math/Matrix3.h"
#include "platform/MotionEvent.h"

using namespace Kelvo;

namespace {

// Bounds the memory of one input only: an event of this many samples
// already exercises every path the filter's inline buffer and its spill
// take.
constexpr uint32_t kMaxHistory = 300;
constexpr uint32_t kMaxPointers = 4;
constexpr int kMaxEvents = 64;

int32_t Action(Fuzz::FuzzInput& in) {
    const uint8_t pick = in.Byte();
    // Mostly the three known actions, the rest any value.
    if (pick < 200) return pick % 3;
    return in.Int32();
}

std::unique_ptr<MotionEvent> NextEvent(Fuzz::FuzzInput& in) {
    const long long downTime = in.Int64();
    const int32_t action = Action(in);
    const uint8_t shape = in.Byte();
    int pointerCount = static_cast<int>(shape % (kMaxPointers + 1));  // 0: the constructor's fallback
    if (shape & 0x80) pointerCount = -pointerCount;
    const int storedCount = pointerCount > 0 ? pointerCount : 0;
    std::vector<MotionEvent::PointerProperties> properties(storedCount);
    std::vector<MotionEvent::PointerCoords> coords(storedCount);
    for (int p = 0; p < storedCount; ++p) {
        properties[p].id = in.Int32();
        properties[p].toolType = in.Byte() % 8;
        MotionEvent::PointerCoords& c = coords[p];
        c = MotionEvent::PointerCoords{};
        c.time = in.Int64();
        c.orientation = in.Float();
        c.pressure = in.Float();
        c.tilt = in.Float();
        c.x = in.Double();
        c.y = in.Double();
    }
    const bool nullRecords = (shape & 0x40) != 0;
    auto event = std::make_unique<MotionEvent>(downTime, action, pointerCount,
                                               nullRecords ? nullptr : properties.data(),
                                               nullRecords ? nullptr : coords.data(), in.Int32(), in.Int32(),
                                               in.Int32());
    // Either a few fully chosen samples or a long run derived from one
    // chosen step, so long histories do not need long inputs.
    const uint8_t historyShape = in.Byte();
    if (historyShape & 0x80) {
        const uint32_t n = in.Below(kMaxHistory + 1);
        const long long t0 = in.Int64();
        const long long dt = in.Int32();
        const double x0 = in.Double(), dx = in.Float(), y0 = in.Double(), dy = in.Float();
        const float pressure = in.Float();
        event->ReserveHistory(static_cast<int>(n));
        for (uint32_t i = 0; i < n; ++i) {
            // Unsigned arithmetic: wrapping times are part of the input space.
            const long long t = static_cast<long long>(static_cast<unsigned long long>(t0) +
                                                       static_cast<unsigned long long>(dt) * i);
            event->AddBatch(t, x0 + dx * i, y0 + dy * i, pressure, 0.0f, 0.0f, 0);
        }
    } else {
        const int n = historyShape % 12;
        for (int i = 0; i < n; ++i)
            event->AddBatch(in.Int64(), in.Double(), in.Double(), in.Float(), in.Float(), in.Float(), in.Int64());
    }
    if (in.Byte() & 1) {
        float m[9];
        for (float& v : m) v = in.Float();
        event->SetTransforms(Matrix3<float>(m));
    }
    if (in.Byte() & 1) {
        float m[9];
        for (float& v : m) v = in.Float();
        event->Transform(Matrix3<float>(m));
    }
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::FuzzInput in(data, size);
    PenKalmanFilter filter;
    PointBeautifier beautifier;
    for (int n = 0; n < kMaxEvents && !in.Empty(); ++n) {
        std::unique_ptr<MotionEvent> event = NextEvent(in);
        const uint8_t ops = in.Byte();
        if (ops & 1) beautifier.SetFilterEnabled((ops & 2) != 0);
        std::unique_ptr<MotionEvent> filtered(filter.transformPenEvent(event.get()));
        if (filtered) {
            (void)filtered->GetX(0);
            for (int i = 0; i < filtered->GetHistorySize(); ++i) (void)filtered->GetHistoricalY(i);
        }
        beautifier.OnTouch(*event);
        if (ops & 4) beautifier.ApplyFilter(event.get());
        if (ops & 8) beautifier.ApplyFilter(filtered.get());
        if (ops & 16) beautifier.OnTouch(filtered ? *filtered : *event);
        std::unique_ptr<MotionEvent> predicted = beautifier.GetResult();
        if (predicted) {
            std::unique_ptr<MotionEvent> again(filter.transformPenEvent(predicted.get()));
            (void)again;
        }
    }
    beautifier.ApplyFilter(nullptr);
    std::unique_ptr<MotionEvent> none(filter.transformPenEvent(nullptr));
    return 0;
}
