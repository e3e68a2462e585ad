// How every main-thread drawable adopts, replaces and gives up its canvas,
// written once for the five drawable classes. Internal to the library.
//
// Canvas references are dropped on the render thread by a task that holds
// the canvas itself, so the task stays sound when the drawable is deleted
// before it runs.
#pragma once

#include <android/log.h>

#include "canvas/PenGLDataManager.h"
#include "drawable/PenDrawableRT.h"
#include "drawable/WorkerTask.h"
#include "platform/Graphics.h"

namespace Kelvo {
namespace drawable_detail {

// [main thread] Posts the release of canvas's reference to queue; a refused
// post keeps the reference (the work is skipped, as for every task).
inline void PostCanvasRelease(IGLMsgQueue* queue, IKVPenCanvas* canvas) {
    WorkerTask::PostMember0(queue, static_cast<IKVCanvasBase*>(canvas), &IKVCanvasBase::Unref);
}

// [main thread] The common SetCanvas. tag: the class's error-log tag;
// signature: its SetCanvas signature text.
inline bool SetCanvas(IKVPenCanvas*& current, PenDrawableRT* twin, PenGLDataManager* dataManager,
                      IKVPenCanvas* canvas, const char* tag, const char* signature) {
    if (canvas == current) return true;
    if (current != nullptr) {
        PostCanvasRelease(current->GetMsgQueue(), current);
        // Released: never left pointing at it, whatever happens next.
        current = nullptr;
    }
    if (canvas == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s canvas is NULL!!!", signature);
        return true;
    }
    IGLMsgQueue* queue = canvas->GetMsgQueue();
    if (queue == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s msgQueue is NULL!!!", signature);
        return false;
    }
    // The pool's queue is where destroy() ends the twin after the work posted
    // for it. Without a pool the twin would be deleted at once, under tasks
    // still queued for it, and the pen would report no queue for its
    // library's unload either: nothing may be posted for such a drawable.
    if (dataManager == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s data manager is NULL!!!", signature);
        return false;
    }
    current = canvas;
    canvas->Ref();
    IKVBitmap* bitmap = canvas->GetBitmap();
    const int width = bitmap ? bitmap->GetWidth() : 0;
    const int height = bitmap ? bitmap->GetHeight() : 0;
    if (width == 0 && height == 0) {
        __android_log_print(ANDROID_LOG_ERROR, tag, "%s bitmap width and height is 0!!!", signature);
        return true;
    }
    dataManager->SetMsgQueue(queue);
    if (twin != nullptr)
        WorkerTask::PostMember3(queue, twin, &PenDrawableRT::OnSetCanvas, width, height, queue);
    return true;
}

// [main thread] The common destroy(): the twin's OnDestroy, its deletion and
// the canvas release, in that order, on the data manager's queue, or directly
// without one.
inline void Destroy(PenDrawableRT*& twin, IKVPenCanvas*& canvas, PenGLDataManager* dataManager) {
    IGLMsgQueue* queue = dataManager ? dataManager->GetMsgQueue() : nullptr;
    if (queue != nullptr) {
        if (twin != nullptr) {
            WorkerTask::PostMember0(queue, twin, &PenDrawableRT::OnDestroy);
            WorkerTask::PostDelete(queue, twin);
            twin = nullptr;
        }
        if (canvas != nullptr) {
            PostCanvasRelease(queue, canvas);
            canvas = nullptr;
        }
    } else {
        if (twin != nullptr) {
            twin->OnDestroy();
            delete twin;
            twin = nullptr;
        }
        if (canvas != nullptr) {
            canvas->Unref();
            canvas = nullptr;
        }
    }
}

}  // namespace drawable_detail
}  // namespace Kelvo
