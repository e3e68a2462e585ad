// Stand-in GPU bitmaps and pen canvases, with the pixels kept in CPU memory.
//
// The bitmap's pixels belong to the render thread, as a texture would: an
// upload is a task on the bitmap's queue, drawing happens there through
// GetPixels, and ReadPixels from another thread first waits until the work
// posted before it has run, which is what orders the reader after the writer.
// ReadPixels writes only the part of the rectangle that lies on the bitmap,
// so a Java bitmap larger than the canvas keeps its own pixels outside it.
//
// Built with KELVO_STANDIN_GL, a bitmap of a render queue of the stand-in
// renderer is also an RGBA8 texture in that render thread's context, and a
// pen canvas a framebuffer drawing into it. The texture's first row is the
// bitmap's top row, so glReadPixels hands rows back top first and nothing is
// flipped; drawing code maps y = 0 to the framebuffer's first row. The
// texture holds premultiplied colour, which is what GPU source-over blending
// into a transparent canvas needs; pixels are premultiplied on the way in and
// divided again on the way out, exact for opaque pixels and within half a
// step of 255 / alpha otherwise, as a platform bitmap's own round trip. The memory
// pixels stay as the mirror that GetPixels lends to twins that still draw in
// software: the texture is read into it when it is lent and uploaded again
// before the texture is next used. Bitmaps of other queues, or of none, keep
// their pixels in memory only.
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
#include "renderer/StandInGL.h"

#if KELVO_STANDIN_GL
#include "platform/ManagedObject.h"
#include <GLES3/gl3.h>

#include <chrono>
#include <condition_variable>
#include <vector>

#include "graphics/StandInGLCanvas.h"
#endif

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

// A read waits for all the work posted before it, however long that is, as
// long as the render thread keeps finishing tasks; one that finishes none for
// this long (stuck, or gone) is reported instead of read while it may still
// be writing. Long enough for one task of a slow sanitizer build.
constexpr int kDefaultReadStallMs = 10000;
std::atomic<int> gReadStallMs{kDefaultReadStallMs};

std::atomic<int> gLiveBitmaps{0};
std::atomic<int> gLiveCanvases{0};
std::atomic<int> gReadersWaiting{0};

#if KELVO_STANDIN_GL
using KelvoStandIn::CheckGL;
using KelvoStandIn::CountGLObject;
using KelvoStandIn::GLObjectKind;

// Straight 0xAARRGGBB words to GL's premultiplied R, G, B, A bytes.
void ToTexture(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i], a = p >> 24;
        auto channel = [&](int shift) { return (((p >> shift) & 0xFFu) * a + 127u) / 255u; };
        pixels[i] = (a << 24) | (channel(0) << 16) | (channel(8) << 8) | channel(16);
    }
}

// And back. Most of a canvas is empty or opaque ink, where nothing needs
// dividing: those pixels only swap red and blue.
void FromTexture(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i], a = p >> 24;
        if (a == 0) {
            pixels[i] = 0;
            continue;
        }
        if (a == 255) {
            pixels[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
            continue;
        }
        auto channel = [&](int shift) {
            return a == 0 ? 0u : std::min(255u, (((p >> shift) & 0xFFu) * 255u + a / 2) / a);
        };
        pixels[i] = (a << 24) | (channel(0) << 16) | (channel(8) << 8) | channel(16);
    }
}

// [render thread] Deletes GL objects whose owner ended on another thread.
// Names of an earlier context of the thread (generation) went with it, and
// may by now be another object's in the current one: those are forgotten.
class DeleteGLObjectsTask final : public ITask {
public:
    DeleteGLObjectsTask(GLuint texture, GLuint framebuffer, unsigned generation)
        : mTexture(texture), mFramebuffer(framebuffer), mGeneration(generation) {}
    void run() override { Delete(mTexture, mFramebuffer, mGeneration); }

    static void Delete(GLuint texture, GLuint framebuffer, unsigned generation) {
        if (generation != KelvoStandIn::ContextGeneration()) return;
        KelvoStandIn::TakeLeftoverGLErrors("deleting a texture or framebuffer");
        if (framebuffer != 0) {
            glDeleteFramebuffers(1, &framebuffer);
            CountGLObject(GLObjectKind::kFramebuffer, -1);
        }
        if (texture != 0) {
            glDeleteTextures(1, &texture);
            CountGLObject(GLObjectKind::kTexture, -1);
        }
        CheckGL("deleting a texture or framebuffer");
    }

private:
    const GLuint mTexture;
    const GLuint mFramebuffer;
    const unsigned mGeneration;
};

// Deletes now on queue's render thread, else there after what is queued.
// A queue that takes nothing has ended with its context, and the objects
// with it.
void DeleteOnRenderThread(IGLMsgQueue* queue, GLuint texture, GLuint framebuffer, unsigned generation) {
    if (texture == 0 && framebuffer == 0) return;
    if (KelvoStandIn::IsRenderThreadOf(queue)) {
        DeleteGLObjectsTask::Delete(texture, framebuffer, generation);
        return;
    }
    auto* task = new (std::nothrow) DeleteGLObjectsTask(texture, framebuffer, generation);
    if (task != nullptr && !queue->PostTask(task)) delete task;
}

bool FramebufferOn(GLuint* framebuffer, GLenum target, GLuint texture, const char* operation) {
    KelvoStandIn::TakeLeftoverGLErrors(operation);
    const bool made = *framebuffer == 0;
    if (made) {
        glGenFramebuffers(1, framebuffer);
        CountGLObject(GLObjectKind::kFramebuffer, 1);
    }
    glBindFramebuffer(target, *framebuffer);
    if (made) glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s: framebuffer incomplete", operation);
    return CheckGL(operation) && complete;
}

// Pixel transfers read and write client memory by the context's pixel-store
// state, which twins share: what one leaves (rows or pixels to skip, a row
// length, a bound pixel buffer) would move the transfer off the memory
// given, so every transfer sets all of it. glPixelStorei is a plain set, no
// round trip.
void SetTightPixelStore(GLenum buffer, GLenum alignment, GLenum rowLength, GLenum skipRows, GLenum skipPixels) {
    glBindBuffer(buffer, 0);
    glPixelStorei(alignment, 4);
    glPixelStorei(rowLength, 0);
    glPixelStorei(skipRows, 0);
    glPixelStorei(skipPixels, 0);
}

void SetTightUnpack() {
    SetTightPixelStore(GL_PIXEL_UNPACK_BUFFER, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                       GL_UNPACK_SKIP_PIXELS);
    // Read by 3-D uploads only; set as well so that nothing of a twin's
    // unpack state is left to matter.
    glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
}

void SetTightPack() {
    SetTightPixelStore(GL_PIXEL_PACK_BUFFER, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                       GL_PACK_SKIP_PIXELS);
}
#endif

#if KELVO_STANDIN_GL
class BitmapStandIn;

// Tells every bitmap with a texture of context loss. One object for the
// library, registered when it loads, so that the managed-object registry
// counts the toolkit's own objects as before; never destroyed, as bitmaps
// may end during static destruction.
class GLBitmapList final : public ManagedObject {
public:
    void Add(BitmapStandIn* bitmap) {
        std::lock_guard<std::mutex> lock(mMutex);
        mBitmaps.push_back(bitmap);
    }
    // Returns once no notification runs on bitmap.
    void Remove(BitmapStandIn* bitmap) {
        std::lock_guard<std::mutex> lock(mMutex);
        mBitmaps.erase(std::find(mBitmaps.begin(), mBitmaps.end(), bitmap));
    }
    void ReleaseGLObject() override;
    void RestoreGLObject() override {}
    // [render thread] LoseContext is about to destroy this thread's context.
    void BeforeLoss();

private:
    std::mutex mMutex;
    std::vector<BitmapStandIn*> mBitmaps;
};

GLBitmapList& GLBitmaps() {
    static GLBitmapList* list = new GLBitmapList;
    return *list;
}

const bool gGLBitmapsRegistered = (GLBitmaps().Register(), true);
const bool gLossListenerSet = (KelvoStandIn::SetContextLossListener([] { GLBitmaps().BeforeLoss(); }), true);
#endif

class BitmapStandIn final : public IKVBitmap {
public:
    // width and height are already valid; pixels is zero-filled (transparent).
    BitmapStandIn(IGLMsgQueue* queue, int width, int height, std::unique_ptr<uint32_t[]> pixels)
        : mQueue(queue), mWidth(width), mHeight(height), mPixels(std::move(pixels)) {
        gLiveBitmaps.fetch_add(1);
#if KELVO_STANDIN_GL
        if (mOnGL) GLBitmaps().Add(this);
#endif
    }
#if KELVO_STANDIN_GL
    bool OnGL() const { return mOnGL; }
#endif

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
#if KELVO_STANDIN_GL
        if (mOnGL) return ReadPixelsGL(rect, static_cast<uint32_t*>(buffer));
#endif
        if (mQueue != nullptr && !IsRenderThread() && WaitBeforeRead() == KelvoStandIn::IdleWait::kTimedOut) {
            LogStalledRead();
            return false;
        }
        Clip clip;
        if (!ClipToBitmap(rect, &clip)) return false;
        CopyClipped(rect, clip, MemoryPixelsAt(clip), static_cast<size_t>(mWidth), static_cast<uint32_t*>(buffer));
        return true;
    }

    // The part of a ReadPixels rectangle on the bitmap. False when the
    // rectangle is empty, too large for any buffer, or off the bitmap.
    struct Clip {
        int left, top, right, bottom;
        int64_t rectWidth;
    };
    bool ClipToBitmap(const Rect& rect, Clip* clip) const {
        // The rectangle's size in 64 bits: its edges may lie anywhere.
        const int64_t rectWidth = int64_t{rect.right} - rect.left;
        const int64_t rectHeight = int64_t{rect.bottom} - rect.top;
        // No buffer the caller can hold is larger than the largest Java
        // bitmap; a larger rectangle would have its rows placed past it.
        if (rectWidth <= 0 || rectHeight <= 0 || rectWidth > kMaxReadPixelCount / rectHeight) return false;
        *clip = Clip{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, mWidth),
                     std::min(rect.bottom, mHeight), rectWidth};
        return clip->left < clip->right && clip->top < clip->bottom;
    }

    // The clipped part of rect from source (rows of sourceStride pixels, its
    // first pixel the clip's top left) into out, which is laid out in rows of
    // rect's width.
    static void CopyClipped(const Rect& rect, const Clip& clip, const uint32_t* source, size_t sourceStride,
                            uint32_t* out) {
        const size_t rowPixels = static_cast<size_t>(clip.right - clip.left);
        for (int y = clip.top; y < clip.bottom; ++y) {
            const size_t to =
                static_cast<size_t>((int64_t{y} - rect.top) * clip.rectWidth + (int64_t{clip.left} - rect.left));
            std::memcpy(out + to, source + static_cast<size_t>(y - clip.top) * sourceStride,
                        rowPixels * sizeof(uint32_t));
        }
    }

    const uint32_t* MemoryPixelsAt(const Clip& clip) const {
        return mPixels.get() + static_cast<size_t>(clip.top) * static_cast<size_t>(mWidth) +
               static_cast<size_t>(clip.left);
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

#if KELVO_STANDIN_GL
    // On the render thread the texture is read back first, and the lent
    // pixels count as newer than it from then on.
    uint32_t* GetPixels() override {
        if (mOnGL && KelvoStandIn::IsRenderThreadOf(mQueue)) {
            DropIfContextLost();
            if (mTexture != 0 && !mMirrorAhead) ReadTexture(0, 0, mWidth, mHeight, mPixels.get());
            mMirrorAhead = true;
        }
        return mPixels.get();
    }

    // [any thread] The context was lost: the texture and its framebuffer go,
    // at once on the render thread, else at the bitmap's next use there. The
    // pixels are kept in memory first, and the next use makes the texture
    // again from them.
    void OnContextLost() {
        mContextLost.store(true);
        if (KelvoStandIn::IsRenderThreadOf(mQueue)) DropIfContextLost();
    }

    // [render thread] The context is about to go for real: the pixels are
    // kept, and the texture goes while its context is still there to delete
    // it in. The next use makes it again in the new context.
    void BeforeLoss() {
        if (!mOnGL || !KelvoStandIn::IsRenderThreadOf(mQueue)) return;
        mContextLost.store(true);
        DropIfContextLost();
    }

    // Canvases check this to follow a texture made again.  [render thread]
    unsigned TextureGeneration() const { return mTextureGeneration; }

    // [render thread] The texture, made or brought up to date from the
    // mirror. 0 when it cannot be made.
    GLuint SyncTexture() {
        DropIfContextLost();
        if (mTexture != 0 && mGLGeneration != KelvoStandIn::ContextGeneration()) {
            // Lost with a context it could not be saved from: forgotten.
            mTexture = 0;
            mReadFramebuffer = 0;
            mMirrorAhead = true;
        }
        if (mTexture == 0) {
            KelvoStandIn::TakeLeftoverGLErrors("making a bitmap's texture");
            mGLGeneration = KelvoStandIn::ContextGeneration();
            mReadFramebuffer = 0;
            glGenTextures(1, &mTexture);
            CountGLObject(GLObjectKind::kTexture, 1);
            ++mTextureGeneration;
            glBindTexture(GL_TEXTURE_2D, mTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, mWidth, mHeight);
            if (!CheckGL("making a bitmap's texture")) return 0;
            mMirrorAhead = true;
        }
        if (mMirrorAhead) {
            std::vector<uint32_t> rgba(mPixels.get(), mPixels.get() + PixelCount());
            ToTexture(rgba.data(), rgba.size());
            KelvoStandIn::TakeLeftoverGLErrors("uploading a bitmap's pixels");
            glBindTexture(GL_TEXTURE_2D, mTexture);
            SetTightUnpack();
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            if (!CheckGL("uploading a bitmap's pixels")) return 0;
            mMirrorAhead = false;
        }
        return mTexture;
    }

    // [render thread] Rows top..top+height of the texture into out, in rows
    // of width, as 0xAARRGGBB.
    bool ReadTexture(int left, int top, int width, int height, uint32_t* out) {
        return SyncTexture() != 0 && ReadTextureAsItIs(left, top, width, height, out);
    }

private:
    void DropIfContextLost() {
        if (!mContextLost.exchange(false) || mTexture == 0) return;
        if (mGLGeneration != KelvoStandIn::ContextGeneration()) {
            mTexture = 0;
            mReadFramebuffer = 0;
            mMirrorAhead = true;
            return;
        }
        if (!mMirrorAhead) ReadTextureAsItIs(0, 0, mWidth, mHeight, mPixels.get());
        mMirrorAhead = true;
        DeleteGLObjectsTask::Delete(mTexture, mReadFramebuffer, mGLGeneration);
        mTexture = 0;
        mReadFramebuffer = 0;
    }

    bool ReadTextureAsItIs(int left, int top, int width, int height, uint32_t* out) {
        if (!FramebufferOn(&mReadFramebuffer, GL_READ_FRAMEBUFFER, mTexture, "binding a bitmap to read")) {
            return false;
        }
        SetTightPack();
        glReadPixels(left, top, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
        if (!CheckGL("reading a bitmap's pixels")) return false;
        FromTexture(out, static_cast<size_t>(width) * static_cast<size_t>(height));
        return true;
    }

public:
#else
    uint32_t* GetPixels() override { return mPixels.get(); }
#endif

    KelvoStandIn::IdleWait WaitBeforeRead() {
        gReadersWaiting.fetch_add(1);
        const KelvoStandIn::IdleWait waited = KelvoStandIn::WaitForIdleWhileRunning(mQueue, gReadStallMs.load());
        gReadersWaiting.fetch_sub(1);
        return waited;
    }

    static void LogStalledRead() {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                            "ReadPixels: the render thread finished no task for %d ms; nothing was read",
                            gReadStallMs.load());
    }

    void CopyFrom(const void* pixels) {
        std::memcpy(mPixels.get(), pixels, PixelCount() * sizeof(uint32_t));
#if KELVO_STANDIN_GL
        if (mOnGL && KelvoStandIn::IsRenderThreadOf(mQueue)) {
            mMirrorAhead = true;
            SyncTexture();
        }
#endif
    }
    size_t PixelCount() const { return static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight); }

    int InitializeCalls() const { return mInitializeCalls.load(); }
    int SetEnabledCalls() const { return mSetEnabledCalls.load(); }

private:
#if KELVO_STANDIN_GL
    ~BitmapStandIn() override {
        if (mOnGL) GLBitmaps().Remove(this);  // waits for a notification running on it
        DeleteOnRenderThread(mQueue, mTexture, mReadFramebuffer, mGLGeneration);
        gLiveBitmaps.fetch_sub(1);
    }

    // What the read task brings back from the render thread. Shared with the
    // task, so a reader that gave up leaves it nothing freed to write to.
    struct ReadBack {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool read = false;
        std::vector<uint32_t> pixels;
    };

    class ReadTask final : public ITask {
    public:
        ReadTask(BitmapStandIn* bitmap, std::shared_ptr<ReadBack> back, int left, int top, int width, int height)
            : mBitmap(bitmap), mBack(std::move(back)), mLeft(left), mTop(top), mWidth(width), mHeight(height) {
            mBitmap->Ref();
        }
        ~ReadTask() override {
            {
                std::lock_guard<std::mutex> lock(mBack->mutex);
                mBack->finished = true;
            }
            mBack->done.notify_all();
            mBitmap->Unref();
        }
        void run() override {
            std::vector<uint32_t> pixels(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight));
            const bool read = mBitmap->ReadTexture(mLeft, mTop, mWidth, mHeight, pixels.data());
            std::lock_guard<std::mutex> lock(mBack->mutex);
            mBack->read = read;
            mBack->pixels = std::move(pixels);
        }

    private:
        BitmapStandIn* mBitmap;
        std::shared_ptr<ReadBack> mBack;
        const int mLeft, mTop, mWidth, mHeight;
    };

    // The texture's part of rect read on the render thread after the work
    // posted before the call. Once that thread has ended, the texture went
    // with its context and the memory pixels are all there is.
    bool ReadPixelsGL(const Rect& rect, uint32_t* out) {
        Clip clip;
        if (!ClipToBitmap(rect, &clip)) {
            // Still after the work posted before: callers free what an upload
            // reads once ReadPixels returned, whatever it answered.
            if (!KelvoStandIn::IsRenderThreadOf(mQueue)) WaitBeforeRead();
            return false;
        }
        const int left = clip.left, top = clip.top;
        const int width = clip.right - left, height = clip.bottom - top;
        std::vector<uint32_t> pixels;
        if (KelvoStandIn::IsRenderThreadOf(mQueue)) {
            pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            if (!ReadTexture(left, top, width, height, pixels.data())) return false;
        } else {
            auto back = std::make_shared<ReadBack>();
            auto* task = new ReadTask(this, back, left, top, width, height);
            if (mQueue->PostTask(task)) {
                // The read is the last task awaited: done once the queue is idle.
                WaitBeforeRead();
                std::unique_lock<std::mutex> lock(back->mutex);
                if (!back->finished) {
                    LogStalledRead();
                    return false;
                }
                // A task the queue dropped unrun leaves the memory pixels.
                if (back->read) pixels = std::move(back->pixels);
            } else {
                delete task;
            }
        }
        if (pixels.empty()) {
            CopyClipped(rect, clip, MemoryPixelsAt(clip), static_cast<size_t>(mWidth), out);
        } else {
            CopyClipped(rect, clip, pixels.data(), static_cast<size_t>(width), out);
        }
        return true;
    }
#else
    ~BitmapStandIn() override { gLiveBitmaps.fetch_sub(1); }
#endif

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
#if KELVO_STANDIN_GL
    const bool mOnGL = KelvoStandIn::IsGLQueue(mQueue) && PixelCount() > 0;
    // [render thread]
    GLuint mTexture = 0;
    GLuint mReadFramebuffer = 0;
    unsigned mGLGeneration = 0;  // the context the two names belong to
    bool mMirrorAhead = true;  // the memory pixels are newer than the texture
    unsigned mTextureGeneration = 0;
    std::atomic<bool> mContextLost{false};
#endif
};

#if KELVO_STANDIN_GL
void GLBitmapList::ReleaseGLObject() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (BitmapStandIn* bitmap : mBitmaps) bitmap->OnContextLost();
}

void GLBitmapList::BeforeLoss() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (BitmapStandIn* bitmap : mBitmaps) bitmap->BeforeLoss();
}
#endif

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

#if KELVO_STANDIN_GL
    // [render thread] Binds the framebuffer drawing into the bitmap's
    // texture, with a viewport of the whole bitmap. 0 when there is none.
    GLuint BindFramebuffer() {
        auto* bitmap = dynamic_cast<BitmapStandIn*>(mBitmap);
        if (bitmap == nullptr || !bitmap->OnGL() || !KelvoStandIn::IsRenderThreadOf(mQueue) ||
            bitmap->GetMsgQueue() != mQueue) {
            return 0;
        }
        const GLuint texture = bitmap->SyncTexture();
        if (texture == 0) return 0;
        if (mFramebuffer != 0 && mGeneration != bitmap->TextureGeneration()) {
            // The texture was made again (context loss): so is the framebuffer.
            DeleteGLObjectsTask::Delete(0, mFramebuffer, mContextGeneration);
            mFramebuffer = 0;
        }
        mGeneration = bitmap->TextureGeneration();
        if (mFramebuffer == 0) mContextGeneration = KelvoStandIn::ContextGeneration();
        if (!FramebufferOn(&mFramebuffer, GL_FRAMEBUFFER, texture, "binding a canvas")) return 0;
        glViewport(0, 0, bitmap->GetWidth(), bitmap->GetHeight());
        return mFramebuffer;
    }
#endif

private:
#if KELVO_STANDIN_GL
    ~PenCanvasStandIn() override {
        DeleteOnRenderThread(mQueue, 0, mFramebuffer, mContextGeneration);
        mBitmap->Unref();
        gLiveCanvases.fetch_sub(1);
    }
    GLuint mFramebuffer = 0;  // [render thread]
    unsigned mGeneration = 0;  // of the texture it draws into
    unsigned mContextGeneration = 0;  // the context mFramebuffer belongs to
#else
    ~PenCanvasStandIn() override {
        mBitmap->Unref();
        gLiveCanvases.fetch_sub(1);
    }
#endif

    IGLMsgQueue* const mQueue;
    IKVBitmap* const mBitmap;
    const int mKind;
    std::atomic<int> mRefCount{1};
};

BitmapStandIn* NewBitmap(IGLMsgQueue* queue, int width, int height) {
    const int64_t count = static_cast<int64_t>(width) * static_cast<int64_t>(height);
    if (width <= 0 || height <= 0 || count > kMaxPixelCount) {
        if (width > 0 && height > 0)
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "CreateBitmap: %d x %d is too large", width, height);
        return new BitmapStandIn(queue, 0, 0, nullptr);
    }
    // A texture the render thread's context cannot hold would leave the
    // bitmap without one, and every draw into it would silently do nothing.
    const int maxSide = KelvoStandIn::MaxTextureSize(queue);
    if (maxSide > 0 && (width > maxSide || height > maxSide)) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "CreateBitmap: %d x %d is beyond the largest texture, %d",
                            width, height, maxSide);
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

#if KELVO_STANDIN_GL
unsigned BindCanvasFramebuffer(Kelvo::IKVPenCanvas* canvas) {
    auto* own = dynamic_cast<Kelvo::PenCanvasStandIn*>(canvas);
    return own != nullptr ? own->BindFramebuffer() : 0;
}
#endif

int LiveBitmapCount() { return Kelvo::gLiveBitmaps.load(); }
int LiveCanvasCount() { return Kelvo::gLiveCanvases.load(); }
int ReadersWaitingCount() { return Kelvo::gReadersWaiting.load(); }

void SetReadStallMs(int stallMs) {
    Kelvo::gReadStallMs.store(stallMs > 0 ? stallMs : Kelvo::kDefaultReadStallMs);
}

int InitializeCallCount(const Kelvo::IKVBitmap* bitmap) {
    const auto* own = dynamic_cast<const Kelvo::BitmapStandIn*>(bitmap);
    return own != nullptr ? own->InitializeCalls() : 0;
}

int SetEnabledCallCount(const Kelvo::IKVBitmap* bitmap) {
    const auto* own = dynamic_cast<const Kelvo::BitmapStandIn*>(bitmap);
    return own != nullptr ? own->SetEnabledCalls() : 0;
}

}  // namespace KelvoStandIn
