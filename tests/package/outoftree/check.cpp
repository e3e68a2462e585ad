// A native caller of the installed library: asks the registry for the
// crayon by its pen name, as the toolkit's native code does, checks that the
// registry opened the plug-in from the given folder, then draws a stroke with
// the pen into a pen canvas on the render thread and reads the pixels back.
//   crayon_check <folder the plug-in was built into>
#include <KelvoPenCommon.h>
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int gFailures = 0;

void Expect(bool ok, const char* what) {
    if (ok) return;
    std::printf("crayon: FAILED %s\n", what);
    ++gFailures;
}

std::string RealFolder(const char* path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) return std::string("?") + path;
    return resolved;
}

// Where the loader found the plug-in the registry opened.
std::string LoadedFrom(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return "(not loaded)";
    link_map* map = nullptr;
    std::string folder = "(unknown)";
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        folder = RealFolder(map->l_name);
        folder.erase(folder.rfind('/'));
    }
    dlclose(handle);
    return folder;
}

std::unique_ptr<Kelvo::MotionEvent> Event(int action, const std::vector<Kelvo::PointF>& samples) {
    const long long downTime = 1000;
    Kelvo::MotionEvent::PointerProperties properties{0, 2};  // a stylus
    Kelvo::MotionEvent::PointerCoords coords{};
    coords.time = downTime + 8 * static_cast<long long>(samples.size());
    coords.pressure = 1.0f;
    coords.x = samples.back().x;
    coords.y = samples.back().y;
    auto event = std::make_unique<Kelvo::MotionEvent>(downTime, action, 1, &properties, &coords, 0, 0, 0);
    for (size_t i = 0; i + 1 < samples.size(); ++i)
        event->AddBatch(downTime + 8 * static_cast<long long>(i), samples[i].x, samples[i].y, 1.0f, 0, 0, 0);
    return event;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Kelvo::createRT();
    Kelvo::IGLMsgQueue* queue = Kelvo::m_renderThread->GetMsgQueue();

    Kelvo::String name;
    name.Construct("com.orvane.android.sdk.pen.pen.preload.Crayon");
    Kelvo::IPen* pen = Kelvo::PenManagerST::GetInstance()->GetPen(&name);
    if (pen == nullptr || pen->GetStrokeDrawableGL() == nullptr) {
        std::printf("crayon: FAILED the registry made no drawing pen of the name\n");
        return 1;
    }
    const std::string folder = LoadedFrom("libKelvoCrayon.so");
    Expect(folder == RealFolder(argv[1]), "plug-in opened from its build folder");
    std::printf("crayon: plug-in from %s\n", folder.c_str());

    // What the plug-in inherits from Pen.
    Expect(pen->GetSize() == 10.0f, "default size");
    Expect(pen->GetMaxSettingValue() == 80.0f, "plug-in override");
    Kelvo::String text;
    text.Construct("3;abc");
    Expect(pen->SetAdvancedSetting(&text), "advanced setting accepted");
    char version[8] = {};
    Expect(pen->GetAdvancedSetting()->GetUTF8(version, sizeof version) && std::strcmp(version, "3;") == 0,
           "version kept");
    Kelvo::PointF point{10, 20};
    Kelvo::RectF r = pen->GetStrokeRect(&point, nullptr, nullptr, 1, 5, false, nullptr);
    Expect(r.left == 5 && r.top == 15 && r.right == 15 && r.bottom == 25, "stroke rect");

    // A stroke, drawn as the bridge drives a pen.
    auto* pool = new (std::nothrow) Kelvo::PenGLDataManager();
    Expect(pool != nullptr && pen->setPenDataManager(pool), "canvas pool given");
    const uint32_t color = 0xFF2060A0u;
    pen->SetColor(static_cast<int>(color));
    pen->SetSize(4.0f);
    constexpr int kWidth = 64, kHeight = 48;
    Kelvo::IKVBitmap* bitmap = Kelvo::KVGraphicsFactory::CreateBitmap(queue, kWidth, kHeight, nullptr, false, 0, false);
    Kelvo::IKVPenCanvas* canvas = Kelvo::KVGraphicsFactory::CreatePenCanvas(queue, bitmap, 1);
    Kelvo::KVGraphicsFactory::ReleaseBitmap(bitmap);
    Kelvo::IPenStrokeDrawableGL* stroke = pen->GetStrokeDrawableGL();
    Expect(stroke->SetCanvas(canvas), "canvas adopted");
    const int actions[] = {Kelvo::MotionEvent::ACTION_DOWN, Kelvo::MotionEvent::ACTION_MOVE,
                           Kelvo::MotionEvent::ACTION_UP};
    const std::vector<Kelvo::PointF> samples[] = {{{10, 10}}, {{20, 20}, {30, 24}}, {{40, 30}}};
    Kelvo::RectF update{};
    for (int i = 0; i < 3; ++i) {
        Expect(stroke->Draw(Event(actions[i], samples[i]).get(), &update), "event drawn");
    }
    Expect(update.left <= 38 && update.top <= 28 && update.right >= 42 && update.bottom >= 32, "update rect");

    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0u);
    Expect(canvas->GetBitmap()->ReadPixels(Kelvo::Rect{0, 0, kWidth, kHeight}, pixels.data()), "pixels read");
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };
    Expect(at(10, 10) == color && at(30, 24) == color && at(40, 30) == color, "every sample inked");
    Expect(at(60, 5) == 0u && at(5, 40) == 0u, "nothing inked away from the stroke");

    Kelvo::KVGraphicsFactory::ReleaseCanvas(canvas);
    Kelvo::PenManagerST::GetInstance()->RemovePen(pen);
    if (pool) pool->Release();
    if (gFailures == 0) std::printf("crayon: created by name and drew\n");
    return gFailures == 0 ? 0 : 1;
}
