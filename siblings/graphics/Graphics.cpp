// Stand-in GPU bitmaps and pen canvases, with the pixels kept in CPU memory.
//
// The bitmap's pixels belong to the render thread, as a texture would: an
// upload is a task on the bitmap's queue, drawing happens there through
// GetPixels, and ReadPixels from another thread first waits until the work
// posted before it has run, which is what orders the reader after the writer.
// ReadPixels writes only the part of the rectangle that lies on the bitmap,
// so a Java bitmap larger than the canvas keeps its own pixels outside it.
#include <android/log.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "drawable/ITask.h"
#include "graphics/GraphicsTestHooks.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/Threads.h"
#include "renderer/RendererTestHooks.h"

namespace Kelvo {

IKVBitmap::~IKVBitmap() = default;
IKVCanvasBase::~IKVCanvasBase() = default;
IKVPenCanvas::~IKVPenCanvas() = default;

namespace {

constexpr const char* kLogTag = "KelvoGraphics";

// Larger bitmaps (over 1 GiB of pixels) are treated like overflowing sizes.
constexpr int64_t kMaxPixelCount = int64_t{1} << 28;
// The largest Java bitmap: INT_MAX bytes of 4-byte pixels.
constexpr int64_t kMaxReadPixelCount = INT32_MAX / 4;

// Long enough for slow sanitizer builds; a render thread stuck for longer is
// reported instead of read while it may still be writing.
constexpr int kReadWaitMs = 10000;

std::atomic<int> gLiveBitmaps{0};
std::atomic<int> gLiveCanvases{0};
std::atomic<int> gReadersWaiting{0};

class BitmapStandIn final : public IKVBitmap {
public:
    // width and height are already valid; pixels is zero-filled (transparent).
    BitmapStandIn(IGLMsgQueue* queue, int width, int height, std::unique_ptr<uint32_t[]> pixels)
        : mQueue(queue), mWidth(width), mHeight(height), mPixels(std::move(pixels)) {
        gLiveBitmaps.fetch_add(1);
    }

    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    IGLMsgQueue* GetMsgQueue() const override { return mQueue; }

    void Ref() override { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Unref() override {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int GetRefCount() const override { return mRefCount.load(std::memory_order_acquire); }

    bool ReadPixels(const Rect& rect, void* buffer) override {
        if (buffer == nullptr) return false;
        if (mQueue != nullptr && !IsRenderThread() && WaitBeforeRead() == KelvoStandIn::IdleWait::kTimedOut) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                                "ReadPixels: render work before the read did not finish in %d ms", kReadWaitMs);
            return false;
        }
        // The rectangle's size in 64 bits: its edges may lie anywhere.
        const int64_t rectWidth = int64_t{rect.right} - rect.left;
        const int64_t rectHeight = int64_t{rect.bottom} - rect.top;
        // No buffer the caller can hold is larger than the largest Java
        // bitmap; a larger rectangle would have its rows placed past it.
        if (rectWidth <= 0 || rectHeight <= 0 || rectWidth > kMaxReadPixelCount / rectHeight) return false;
        const int left = std::max(rect.left, 0);
        const int top = std::max(rect.top, 0);
        const int right = std::min(rect.right, mWidth);
        const int bottom = std::min(rect.bottom, mHeight);
        if (left >= right || top >= bottom) return false;
        auto* out = static_cast<uint32_t*>(buffer);
        const size_t rowPixels = static_cast<size_t>(right - left);
        for (int y = top; y < bottom; ++y) {
            const size_t from = static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(left);
            const size_t to = static_cast<size_t>((int64_t{y} - rect.top) * rectWidth + (int64_t{left} - rect.left));
            std::memcpy(out + to, mPixels.get() + from, rowPixels * sizeof(uint32_t));
        }
        return true;
    }

    void SetName(const char* name) override {
        std::lock_guard<std::mutex> lock(mNameMutex);
        mName = name != nullptr ? name : "";
    }
    // The text stays valid until the next SetName.
    const char* GetName() const override {
        std::lock_guard<std::mutex> lock(mNameMutex);
        return mName.c_str();
    }

    void Initialize(int) override { mInitializeCalls.fetch_add(1); }
    void SetEnabled(bool enabled, int) override {
        mEnabled.store(enabled);
        mSetEnabledCalls.fetch_add(1);
    }
    bool IsEnabled() const override { return mEnabled.load(); }

    uint32_t* GetPixels() override { return mPixels.get(); }

    KelvoStandIn::IdleWait WaitBeforeRead() {
        gReadersWaiting.fetch_add(1);
        const KelvoStandIn::IdleWait waited = KelvoStandIn::WaitForIdleDetailed(mQueue, kReadWaitMs);
        gReadersWaiting.fetch_sub(1);
        return waited;
    }

    void CopyFrom(const void* pixels) {
        std::memcpy(mPixels.get(), pixels, PixelCount() * sizeof(uint32_t));
    }
    size_t PixelCount() const { return static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight); }

    int InitializeCalls() const { return mInitializeCalls.load(); }
    int SetEnabledCalls() const { return mSetEnabledCalls.load(); }

private:
    ~BitmapStandIn() override { gLiveBitmaps.fetch_sub(1); }

    IGLMsgQueue* const mQueue;
    const int mWidth;
    const int mHeight;
    const std::unique_ptr<uint32_t[]> mPixels;
    std::atomic<int> mRefCount{1};
    mutable std::mutex mNameMutex;
    std::string mName;
    std::atomic<int> mInitializeCalls{0};
    std::atomic<int> mSetEnabledCalls{0};
    std::atomic<bool> mEnabled{false};
};

// Copies the caller's pixels into the bitmap on the render thread. It holds
// a reference, so the bitmap outlives a caller that releases it at once; the
// reference goes with the task even if a queue drops it unrun.
class UploadTask final : public ITask {
public:
    UploadTask(BitmapStandIn* bitmap, const void* pixels) : mBitmap(bitmap), mPixels(pixels) { mBitmap->Ref(); }
    ~UploadTask() override { mBitmap->Unref(); }
    void run() override { mBitmap->CopyFrom(mPixels); }

private:
    BitmapStandIn* mBitmap;
    const void* mPixels;
};

class PenCanvasStandIn final : public IKVPenCanvas {
public:
    // Takes its own reference to bitmap.
    PenCanvasStandIn(IGLMsgQueue* queue, IKVBitmap* bitmap, int kind) : mQueue(queue), mBitmap(bitmap), mKind(kind) {
        mBitmap->Ref();
        gLiveCanvases.fetch_add(1);
    }

    IGLMsgQueue* GetMsgQueue() const override { return mQueue; }
    void Ref() override { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Unref() override {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int GetRefCount() const override { return mRefCount.load(std::memory_order_acquire); }
    IKVBitmap* GetBitmap() const override { return mBitmap; }
    int GetKind() const override { return mKind; }

private:
    ~PenCanvasStandIn() override {
        mBitmap->Unref();
        gLiveCanvases.fetch_sub(1);
    }

    IGLMsgQueue* const mQueue;
    IKVBitmap* const mBitmap;
    const int mKind;
    std::atomic<int> mRefCount{1};
};

BitmapStandIn* NewBitmap(IGLMsgQueue* queue, int width, int height) {
    const int64_t count = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    if (width <= 0 || height <= 0 || count > kMaxPixelCount) {
        return new BitmapStandIn(queue, 0, 0, nullptr);
    }
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[static_cast<size_t>(count)]());
    if (!pixels) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "CreateBitmap: no memory for %d x %d", width, height);
        return new BitmapStandIn(queue, 0, 0, nullptr);
    }
    return new BitmapStandIn(queue, width, height, std::move(pixels));
}

}  // namespace

IKVBitmap* KVGraphicsFactory::CreateBitmap(IGLMsgQueue* queue, int width, int height, const void* pixels, bool, int,
                                           bool) {
    BitmapStandIn* bitmap = NewBitmap(queue, width, height);
    if (pixels == nullptr || bitmap->PixelCount() == 0) return bitmap;
    auto* upload = (queue != nullptr) ? new UploadTask(bitmap, pixels) : nullptr;
    if (upload != nullptr && queue->PostTask(upload)) return bitmap;
    // Without a queue that takes the upload there is no later moment to copy.
    delete upload;
    bitmap->CopyFrom(pixels);
    return bitmap;
}

IKVPenCanvas* KVGraphicsFactory::CreatePenCanvas(IGLMsgQueue* queue, IKVBitmap* bitmap, int kind) {
    if (bitmap != nullptr) return new PenCanvasStandIn(queue, bitmap, kind);
    // Callers use GetBitmap() without a check; an empty bitmap keeps that safe.
    IKVBitmap* empty = NewBitmap(queue, 0, 0);
    IKVPenCanvas* canvas = new PenCanvasStandIn(queue, empty, kind);
    empty->Unref();
    return canvas;
}

void KVGraphicsFactory::RefCanvas(IKVCanvasBase* canvas) {
    if (canvas != nullptr) canvas->Ref();
}

void KVGraphicsFactory::ReleaseCanvas(IKVCanvasBase* canvas) {
    if (canvas != nullptr) canvas->Unref();
}

void KVGraphicsFactory::ReleaseBitmap(IKVBitmap* bitmap) {
    if (bitmap != nullptr) bitmap->Unref();
}

}  // namespace Kelvo

namespace KelvoStandIn {

int LiveBitmapCount() { return Kelvo::gLiveBitmaps.load(); }
int LiveCanvasCount() { return Kelvo::gLiveCanvases.load(); }
int ReadersWaitingCount() { return Kelvo::gReadersWaiting.load(); }

int InitializeCallCount(const Kelvo::IKVBitmap* bitmap) {
    const auto* own = dynamic_cast<const Kelvo::BitmapStandIn*>(bitmap);
    return own != nullptr ? own->InitializeCalls() : 0;
}

int SetEnabledCallCount(const Kelvo::IKVBitmap* bitmap) {
    const auto* own = dynamic_cast<const Kelvo::BitmapStandIn*>(bitmap);
    return own != nullptr ? own->SetEnabledCalls() : 0;
}

}  // namespace KelvoStandIn
