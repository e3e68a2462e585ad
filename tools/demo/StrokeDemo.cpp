// kelvo_stroke_demo: draws a pressure-ramped stroke into a pen canvas through
// the render thread and saves the canvas as a PNG.
//
// The pen keeps its settings in the common Pen base; every stamp of the brush
// is a task posted to the render thread, which writes into the canvas's
// bitmap; the main thread reads the finished pixels back, as the Java bridge
// does after an up event.
//
//   kelvo_stroke_demo [output.png]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "PngWriter.h"
#include "KelvoPenCommon.h"

namespace {

using namespace Kelvo;

class DemoPen : public Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 64.0f; }
    bool GetPenAttribute(PenAttribute attribute) override { return attribute == PEN_ATTRIBUTE_ADVANCED_SETTING; }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }
};

struct Dab {
    float x;
    float y;
    float radius;
    unsigned int color;  // 0xAARRGGBB
};

// Lives on the render thread once the first task reached it.
class CanvasPainter {
public:
    explicit CanvasPainter(IKVPenCanvas* canvas) : mCanvas(canvas) {}

    // [render thread] A round dab with a soft edge, blended source-over.
    void Stamp(Dab dab) {
        IKVBitmap* bitmap = mCanvas->GetBitmap();
        uint32_t* pixels = bitmap->GetPixels();
        const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
        const int x0 = std::max(0, static_cast<int>(std::floor(dab.x - dab.radius - 1)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(dab.x + dab.radius + 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(dab.y - dab.radius - 1)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(dab.y + dab.radius + 1)));
        const float srcA = static_cast<float>(dab.color >> 24) / 255.0f;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float d = std::hypot(x + 0.5f - dab.x, y + 0.5f - dab.y);
                float coverage = std::min(1.0f, std::max(0.0f, dab.radius + 0.5f - d));
                float a = srcA * coverage;
                if (a <= 0.0f) continue;
                uint32_t& dst = pixels[static_cast<size_t>(y) * w + x];
                float dstA = static_cast<float>(dst >> 24) / 255.0f;
                float outA = a + dstA * (1.0f - a);
                auto channel = [&](int shift) {
                    float s = static_cast<float>((dab.color >> shift) & 0xFF);
                    float t = static_cast<float>((dst >> shift) & 0xFF);
                    float v = (s * a + t * dstA * (1.0f - a)) / outA;
                    return static_cast<uint32_t>(std::lround(v)) << shift;
                };
                dst = (static_cast<uint32_t>(std::lround(outA * 255.0f)) << 24) | channel(16) | channel(8) | channel(0);
            }
        }
    }

private:
    IKVPenCanvas* mCanvas;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string output = argc > 1 ? argv[1] : "stroke.png";
    constexpr int kWidth = 480, kHeight = 240;

    RenderThreadGL* renderThread = RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", RenderThreadGL::PRIORITY_NORMAL);
    renderThread->Start();
    IGLMsgQueue* queue = renderThread->GetMsgQueue();

    IKVBitmap* gpuBitmap = KVGraphicsFactory::CreateBitmap(queue, kWidth, kHeight, nullptr, false, 0, false);
    IKVPenCanvas* canvas = KVGraphicsFactory::CreatePenCanvas(queue, gpuBitmap, 0);
    KVGraphicsFactory::ReleaseBitmap(gpuBitmap);  // the canvas keeps its own reference

    DemoPen pen;
    pen.SetColor(static_cast<int>(0xFF1E4FC8u));
    pen.SetSize(9.0f);
    String setting;
    setting.Construct("2;smooth");
    pen.SetAdvancedSetting(&setting);

    // A wave sampled at 240 Hz, pressure ramping up and back down.
    CanvasPainter painter(canvas);
    int posted = 0;
    const int kSamples = 480;
    float previousX = 0, previousY = 0;
    for (int i = 0; i < kSamples; ++i) {
        float t = static_cast<float>(i) / (kSamples - 1);
        float x = 30.0f + t * (kWidth - 60.0f);
        float y = kHeight * 0.5f + std::sin(t * 6.2831853f * 1.5f) * 70.0f;
        float pressure = std::sin(t * 3.14159265f) * 0.8f + 0.2f;
        float radius = pen.GetSize() * 0.5f * pressure;
        // Dabs half a radius apart, so the stroke is continuous.
        int steps = i == 0 ? 1 : std::max(1, static_cast<int>(std::hypot(x - previousX, y - previousY) / std::max(0.5f, radius * 0.5f)));
        for (int s = 1; s <= steps; ++s) {
            float f = static_cast<float>(s) / steps;
            Dab dab{i == 0 ? x : previousX + (x - previousX) * f, i == 0 ? y : previousY + (y - previousY) * f, radius,
                    static_cast<unsigned int>(pen.GetColor())};
            posted += WorkerTask::PostMember1(queue, &painter, &CanvasPainter::Stamp, dab) ? 1 : 0;
        }
        previousX = x;
        previousY = y;
    }

    // Reading back waits for every dab posted before it.
    Bitmap readBack;
    readBack.Allocate(kWidth, kHeight);
    Rect all{0, 0, kWidth, kHeight};
    bool read = canvas->GetBitmap()->ReadPixels(all, readBack.GetBuffer());
    int inked = 0;
    auto* pixels = static_cast<const uint32_t*>(readBack.GetBuffer());
    for (int i = 0; i < kWidth * kHeight; ++i) inked += (pixels[i] >> 24) != 0;

    bool written = read && KelvoTools::WritePng(output, pixels, kWidth, kHeight);
    KVGraphicsFactory::ReleaseCanvas(canvas);
    delete renderThread;

    std::printf("pen: size %.1f colour 0x%08X advanced setting \"%s\"\n", pen.GetSize(),
                static_cast<unsigned>(pen.GetColor()), pen.GetAdvancedSetting()->GetPointer());
    std::printf("samples: %d, render-thread tasks: %d, inked pixels: %d of %d\n", kSamples, posted, inked,
                kWidth * kHeight);
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", output.c_str());
        return 1;
    }
    std::printf("picture: %s\n", output.c_str());
    return 0;
}
