// Canvas pool operation sequences on a real stand-in render thread: canvases
// asked for, shared, created under filed and unfiled keys, given back by
// name, dropped by a context loss, in any order, with names (invalid UTF-8,
// empty, "prediction" keys), indices, sizes and flags from the input. Each
// input ends the pool the way its owner does and then checks that every
// canvas came back, so a reference kept anywhere fails the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "canvas/PenGLDataManager.h"
#include "graphics/GraphicsTestHooks.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"

using namespace Kelvo;

namespace {

// Sizes stay tiny so that the bitmaps of a long sequence stay small in
// memory; negative and zero sizes are kept, they are part of the contract.
constexpr int kMaxSide = 16;
constexpr int kMaxOps = 96;

IGLMsgQueue* Queue() {
    // One render thread for the whole run, as an application has.
    static RenderThreadGL* thread = [] {
        RenderThreadGL* t = RendererFactory::CreateSurfaceRenderer("KelvoFuzz", RenderThreadGL::PRIORITY_NORMAL);
        if (!t || !t->Start()) std::abort();
        return t;
    }();
    return thread->GetMsgQueue();
}

std::string Name(Fuzz::FuzzInput& in) {
    static const char* const kNames[] = {"stroke", "prediction", "stroke;0;", "predictionOutline", ""};
    const uint8_t pick = in.Byte();
    if (pick < 200) return kNames[pick % 5];
    return in.Bytes(24);
}

int Side(Fuzz::FuzzInput& in) { return static_cast<int>(in.Below(kMaxSide + 3)) - 2; }

int Index(Fuzz::FuzzInput& in) {
    const uint8_t pick = in.Byte();
    if (pick < 240) return pick % 6 - 1;
    return in.Int32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::FuzzInput in(data, size);
    IGLMsgQueue* queue = Queue();
    PenGLDataManager* pool = new PenGLDataManager();
    for (int n = 0; n < kMaxOps && !in.Empty(); ++n) {
        const uint8_t code = in.Byte();
        String name;
        const bool constructed = name.Construct(Name(in).c_str());
        String* nameArg = (constructed && !(code & 0x80)) ? &name : nullptr;
        switch (code % 5) {
        case 0:
        case 1: {
            const int w = Side(in), h = Side(in), index = Index(in);
            pool->GetPenCanvas(queue, nameArg, w, h, index, in.Bool());  // lent
            break;
        }
        case 2: {
            const int w = Side(in), h = Side(in), index = Index(in);
            const int before = pool->GetCanvasCount();
            IKVPenCanvas* canvas = pool->CreatePenCanvas(queue, nameArg, w, h, index, in.Bool());
            // Nothing filed: the key was taken and the canvas is ours.
            if (canvas && pool->GetCanvasCount() == before) KVGraphicsFactory::ReleaseCanvas(canvas);
            break;
        }
        case 3:
            pool->ReleasePenCanvas(nameArg);
            break;
        case 4:
            pool->ReleaseGLObject();
            break;
        }
    }
    pool->Release();
    if (!KelvoStandIn::WaitForIdle(queue)) {
        std::fprintf(stderr, "render thread did not go idle\n");
        std::abort();
    }
    if (KelvoStandIn::LiveCanvasCount() != 0 || KelvoStandIn::LiveBitmapCount() != 0) {
        std::fprintf(stderr, "%d canvases and %d bitmaps still alive after the pool ended\n",
                     KelvoStandIn::LiveCanvasCount(), KelvoStandIn::LiveBitmapCount());
        std::abort();
    }
    return 0;
}
