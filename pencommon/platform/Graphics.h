// The graphics library: GPU bitmaps and the pen canvases drawn into them.
//
// Both are reference counted (the creator holds the first reference; the last
// release frees). A bitmap belongs to the render thread's queue it was made
// for: its pixels are written there (uploads, drawing), and ReadPixels from
// another thread first waits for every task posted to that queue before the
// call. Pixels are 32-bit 0xAARRGGBB, not premultiplied, row after row.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class IGLMsgQueue;

class KELVO_EXPORT IKVBitmap {
public:
    // [any thread]
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual IGLMsgQueue* GetMsgQueue() const = 0;
    virtual void Ref() = 0;
    virtual void Unref() = 0;
    virtual int GetRefCount() const = 0;

    // [main thread] Copies rect into buffer, laid out as a Java bitmap of the
    // rectangle's size: (right - left) * (bottom - top) pixels in rows of
    // right - left, the rectangle's top-left pixel first. So (0, 0, w, h)
    // fills a w x h Java bitmap whatever this bitmap's size. Only the part of
    // rect inside this bitmap is written; the rest of buffer is left as it
    // was, and nothing past its end. Runs after the render work posted before
    // the call. False when nothing was copied.
    virtual bool ReadPixels(const Rect& rect, void* buffer) = 0;

    // [any thread] A label for debugging; the text is copied.
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() const = 0;

    // [main thread] The canvas pool's one-time preparation of a new bitmap and
    // its on/off switch; the level argument is always 0 here.
    virtual void Initialize(int level) = 0;
    virtual void SetEnabled(bool enabled, int level) = 0;
    virtual bool IsEnabled() const = 0;

    // [render thread] The pixels, for drawing (GetWidth() pixels a row).
    virtual uint32_t* GetPixels() = 0;

protected:
    virtual ~IKVBitmap();
};

class KELVO_EXPORT IKVCanvasBase {
public:
    // [any thread] The render thread's queue this canvas belongs to; may be null.
    virtual IGLMsgQueue* GetMsgQueue() const = 0;
    virtual void Ref() = 0;
    virtual void Unref() = 0;
    virtual int GetRefCount() const = 0;

protected:
    virtual ~IKVCanvasBase();
};

class KELVO_EXPORT IKVPenCanvas : public IKVCanvasBase {
public:
    // [any thread] The bitmap drawn into; the canvas holds a reference to it.
    virtual IKVBitmap* GetBitmap() const = 0;
    // The kind given at creation (1 Java-backed, 0 pool).
    virtual int GetKind() const = 0;

protected:
    ~IKVPenCanvas() override;
};

class KELVO_EXPORT KVGraphicsFactory {
public:
    // [main thread] A new bitmap with one reference for the caller. With
    // pixels, they are uploaded by a task posted to queue, so the caller keeps
    // them alive until that task has run. Never null.
    static IKVBitmap* CreateBitmap(IGLMsgQueue* queue, int width, int height, const void* pixels,
                                   bool mipmap, int usage, bool external);
    // [main thread] A new canvas on bitmap (which it references), with one
    // reference for the caller. Never null.
    static IKVPenCanvas* CreatePenCanvas(IGLMsgQueue* queue, IKVBitmap* bitmap, int kind);
    // [any thread] Reference counting; null is ignored.
    static void RefCanvas(IKVCanvasBase* canvas);
    static void ReleaseCanvas(IKVCanvasBase* canvas);
    static void ReleaseBitmap(IKVBitmap* bitmap);
};

}  // namespace Kelvo
