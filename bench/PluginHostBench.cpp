// Times the plug-in registry: GetPen plus RemovePen of a pen without a queue
// (the Marker3 fixture) against the raw loader sequence on the same library
// (dlopen, dlsym, createPenInst, delete, dlclose), and the canvas pool's
// GetPenCanvas on a hit against a std::map lookup of the same key; and the
// parts of the bridge's handle check.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <string>

#include "KelvoPenCommon.h"
#include "platform/CriticalSection.h"
#include "renderer/RendererTestHooks.h"

namespace {

void BM_RegistryGetPenRemovePen(benchmark::State& state) {
    Kelvo::String name;
    name.Construct("com.orvane.android.sdk.pen.pen.preload.Marker3");
    Kelvo::PenManagerST* registry = Kelvo::PenManagerST::GetInstance();
    for (auto _ : state) {
        Kelvo::IPen* pen = registry->GetPen(&name);
        if (pen == nullptr) {
            state.SkipWithError("GetPen(Marker3) failed");
            break;
        }
        registry->RemovePen(pen);
    }
}

void BM_RawDlopenCreateDelete(benchmark::State& state) {
    using Create = Kelvo::IPen* (*)();
    for (auto _ : state) {
        void* handle = dlopen("libKelvoMarker3.so", RTLD_NOW);
        if (handle == nullptr) {
            state.SkipWithError(dlerror());
            break;
        }
        Create create = reinterpret_cast<Create>(dlsym(handle, "createPenInst"));
        Kelvo::IPen* pen = create();
        delete pen;
        dlclose(handle);
    }
}

// What the bridge's handle check costs, and its lock alone: every pen native
// passes through IsLivePen before it touches the pen.
void BM_IsLivePen(benchmark::State& state) {
    Kelvo::String name;
    name.Construct("com.orvane.android.sdk.pen.pen.preload.Marker3");
    Kelvo::PenManagerST* registry = Kelvo::PenManagerST::GetInstance();
    Kelvo::IPen* pen = registry->GetPen(&name);
    for (auto _ : state) benchmark::DoNotOptimize(registry->IsLivePen(pen));
    registry->RemovePen(pen);
}

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
    Kelvo::CriticalSection lock(false);
    for (auto _ : state) {
        Kelvo::AutoCriticalSection guard(&lock);
        benchmark::ClobberMemory();
    }
}

Kelvo::IGLMsgQueue* Queue() {
    static Kelvo::IGLMsgQueue* queue = [] {
        Kelvo::createRT();
        return Kelvo::m_renderThread->GetMsgQueue();
    }();
    return queue;
}

void BM_PenCanvasHit(benchmark::State& state) {
    Kelvo::PenGLDataManager* pool = new Kelvo::PenGLDataManager();
    Kelvo::String name;
    name.Construct("InkPenStroke");
    if (pool->GetPenCanvas(Queue(), &name, 1024, 768, 0, false) == nullptr) state.SkipWithError("no canvas");
    for (auto _ : state) {
        benchmark::DoNotOptimize(pool->GetPenCanvas(Queue(), &name, 1024, 768, 0, false));
    }
    pool->ReleasePenCanvas(&name);
    pool->Release();
    KelvoStandIn::WaitForIdle(Queue());
}

void BM_MapLookupReference(benchmark::State& state) {
    std::map<std::string, int> map{{std::string("InkPenStroke;0;\0", 16), 1}, {"InkPenStroke;1;", 2}};
    const char* key = "InkPenStroke";
    for (auto _ : state) {
        // The pool builds its key from the name and index on every request.
        std::string k(key);
        k += ";0;";
        k.push_back('\0');
        benchmark::DoNotOptimize(map.find(k));
    }
}

BENCHMARK(BM_RegistryGetPenRemovePen);
BENCHMARK(BM_RawDlopenCreateDelete);
BENCHMARK(BM_IsLivePen);
BENCHMARK(BM_CriticalSectionEnterLeave);
BENCHMARK(BM_PenCanvasHit);
BENCHMARK(BM_MapLookupReference);

}  // namespace

BENCHMARK_MAIN();
