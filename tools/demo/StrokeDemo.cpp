// kelvo_stroke_demo: draws a handwritten-looking stroke with a pen plug-in,
// asked for by its pen name, through the pen's stroke drawable into a pen
// canvas on the render thread, and saves the canvas as a PNG.
//
//   kelvo_stroke_demo [output.png] [pen suffix, default InkPen]
//
// The stroke is sampled at 240 Hz and delivered four samples an event
// (historical samples, then the current one), as a stylus delivers it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KelvoPenCommon.h"
#include "PngWriter.h"

namespace {

using namespace Kelvo;

struct Sample {
    long long timeMs;
    float x, y, pressure;
};

// A looping, signature-like curve with a pressure ramp up and down.
std::vector<Sample> SignatureStroke(int width, int height) {
    std::vector<Sample> samples;
    // t runs from 0 at i = 0 to exactly 1 at i = 719. Timestamps use integer division, so the
    // first samples fall at 0, 4, 8 and 12 ms, and the last at 2995 ms.
    const int kCount = 720;  // three seconds at 240 Hz
    for (int i = 0; i < kCount; ++i) {
        const float t = static_cast<float>(i) / (kCount - 1);
        // With width 640, the base path runs from 51.2 to 588.8 px, and a 28 px wobble loops seven
        // times along it.
        const float x = width * (0.08f + 0.84f * t) + 28.0f * std::sin(t * 6.2831853f * 7.0f);
        const float y = height * 0.5f - height * 0.22f * std::sin(t * 6.2831853f * 3.5f) +
                        22.0f * std::cos(t * 6.2831853f * 7.0f);
        // Pressure starts at 0.25 and peaks at 1.0 near t = 0.435. It falls back to 0.25 at t ≈
        // 0.87 (1 / 1.15), then holds 0.25 because of the clamp.
        const float pressure = 0.25f + 0.75f * std::sin(std::min(1.0f, t * 1.15f) * 3.1415927f);
        samples.push_back({static_cast<long long>(i * 1000 / 240), x, y, pressure});
    }
    return samples;
}

// The batch's last sample becomes the event's current coordinates, and the earlier samples are
// added as history, oldest first. Every time is made absolute by adding downTime to the sample's
// offset.
std::unique_ptr<MotionEvent> MakeEvent(long long downTime, int action, const std::vector<Sample>& batch) {
    const Sample& current = batch.back();
    MotionEvent::PointerProperties properties{0, 2};  // a stylus
    MotionEvent::PointerCoords coords{};
    coords.time = downTime + current.timeMs;
    coords.pressure = current.pressure;
    coords.x = current.x;
    coords.y = current.y;
    auto event = std::make_unique<MotionEvent>(downTime, action, 1, &properties, &coords, 0, 0, 0);
    // The bound leaves out the last sample, which is already the current one, so a four-sample
    // batch adds three historical samples.
    for (size_t i = 0; i + 1 < batch.size(); ++i)
        event->AddBatch(downTime + batch[i].timeMs, batch[i].x, batch[i].y, batch[i].pressure, 0, 0, 0);
    return event;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string output = argc > 1 ? argv[1] : "stroke.png";
    const std::string style = argc > 2 ? argv[2] : "InkPen";
    constexpr int kWidth = 640, kHeight = 320;

    // The render thread has to exist before its message queue is taken for the bitmap and canvas
    // below.
    createRT();
    IGLMsgQueue* queue = m_renderThread->GetMsgQueue();

    const std::string fullName = "com.orvane.android.sdk.pen.pen.preload." + style;
    String penName;
    penName.Construct(fullName.c_str());
    IPen* pen = PenManagerST::GetInstance()->GetPen(&penName);
    // A pen without a GL stroke drawable cannot draw here, so the demo stops before allocating
    // anything.
    if (pen == nullptr || pen->GetStrokeDrawableGL() == nullptr) {
        std::fprintf(stderr, "no drawing pen named %s\n", fullName.c_str());
        return 1;
    }
    auto* pool = new PenGLDataManager();
    pen->setPenDataManager(pool);
    pen->SetColor(static_cast<int>(0xFF1E4FC8u));
    pen->SetSize(7.0f);
    IPenStrokeDrawableGL* drawable = pen->GetStrokeDrawableGL();

    IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(queue, kWidth, kHeight, nullptr, false, 0, false);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(queue, bitmap, 1);
    KVGraphicsFactory::ReleaseBitmap(bitmap);
    drawable->SetCanvas(canvas);

    const std::vector<Sample> stroke = SignatureStroke(kWidth, kHeight);
    const long long downTime = 5000;
    std::vector<double> drawMicros;
    double updateArea = 0;
    size_t next = 0;
    while (next < stroke.size()) {
        // The first event carries only the down sample, and later ones carry up to four. For 720
        // samples that gives 1 + 179 events of four + 1 event of three, so 181 events in all.
        const size_t count = next == 0 ? 1 : std::min<size_t>(4, stroke.size() - next);
        std::vector<Sample> batch(stroke.begin() + next, stroke.begin() + next + count);
        next += count;
        // drawMicros is empty only before the first Draw, so the first event is a down. Only the
        // batch that consumes the last sample is an up.
        const int action = drawMicros.empty() ? MotionEvent::ACTION_DOWN
                                              : (next == stroke.size() ? MotionEvent::ACTION_UP : MotionEvent::ACTION_MOVE);
        auto event = MakeEvent(downTime, action, batch);
        RectF update{};
        // Only the Draw call on this thread is timed. The render work it posts is waited for
        // later, at readback.
        auto start = std::chrono::steady_clock::now();
        drawable->Draw(event.get(), &update);
        drawMicros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // Update rectangles are summed per event, so areas that overlap across events are counted
        // each time.
        updateArea += static_cast<double>(update.right - update.left) * (update.bottom - update.top);
    }

    // Read back as the Java bridge does after an up event: waits for the render work.
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    Rect all{0, 0, kWidth, kHeight};
    const bool read = canvas->GetBitmap()->ReadPixels(all, pixels.data());
    // The picture on white, as a page would show it.
    std::vector<uint32_t> page(pixels.size());
    // Each colour channel is mixed with white by its alpha. For example, alpha 0x80 and red 30
    // give 30·0.502 + 255·0.498 ≈ 142.
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        const float a = static_cast<float>(p >> 24) / 255.0f;
        auto mix = [&](int shift) {
            return static_cast<uint32_t>(std::lround(((p >> shift) & 0xFF) * a + 255.0f * (1.0f - a))) << shift;
        };
        page[i] = 0xFF000000u | mix(16) | mix(8) | mix(0);
    }
    // Inked pixels are counted on the raw canvas, where any non-zero alpha counts, not on the
    // page.
    const int inked = static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24; }));
    // A failed readback skips the PNG write and counts as a write failure.
    const bool written = read && KelvoTools::WritePng(output, page.data(), kWidth, kHeight);

    KVGraphicsFactory::ReleaseCanvas(canvas);
    PenManagerST::GetInstance()->RemovePen(pen);
    pool->Release();

    std::vector<double> sorted = drawMicros;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double d : drawMicros) mean += d;
    mean /= drawMicros.size();
    std::printf("pen: %s\n", fullName.c_str());
    std::printf("events: %zu, samples: %zu (240 Hz, up to 4 per event)\n", drawMicros.size(), stroke.size());
    // With 181 events, the p99 index is 181·99/100 = 179, which is the second-largest time.
    std::printf("Draw per event: mean %.1f us, p99 %.1f us\n", mean, sorted[sorted.size() * 99 / 100]);
    std::printf("total update area: %.0f px^2; inked pixels: %d of %d\n", updateArea, inked, kWidth * kHeight);
    // Statistics are printed even when the PNG could not be written; the exit code reports the
    // failure afterwards.
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", output.c_str());
        return 1;
    }
    std::printf("picture: %s\n", output.c_str());
    return 0;
}
