// Test doubles for the drawing framework: minimal plug-in subclasses of the
// five render-thread twins and the five main-thread drawables, and the
// instruments the tests watch them with.
//
// Twins and traced canvases write what happens to them (OnSetCanvas,
// OnDestroy, deletion, a dropped canvas reference) into one Journal, with the
// thread it happened on, so a test can check order and thread together:
//
//   Journal journal;
//   auto drawable = kDrawableKinds[0].make(&journal, dataManager);
//   drawable->Drawable()->SetCanvas(canvas);
//   WaitForIdle(queue);
//   EXPECT_EQ(journal.Whats(), (std::vector<std::string>{"OnSetCanvas"}));
#pragma once

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "canvas/PenGLDataManager.h"
#include "drawable/PenOutlineDrawableGL.h"
#include "drawable/PenOutlineDrawableRT.h"
#include "drawable/PenPredictionDrawableGL.h"
#include "drawable/PenPredictionDrawableRT.h"
#include "drawable/PenPreviewDrawableGL.h"
#include "drawable/PenPreviewDrawableRT.h"
#include "drawable/PenStrokeDrawableGL.h"
#include "drawable/PenStrokeDrawableRT.h"
#include "drawable/PenTestDrawableGL.h"
#include "drawable/PenTestDrawableRT.h"
#include "drawable/WorkerTask.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/Threads.h"

namespace KelvoTesting {

struct JournalEvent {
    std::string what;
    const void* subject;  // the twin or canvas it happened to
    std::thread::id thread;
    bool onRenderThread;
    int width;
    int height;
    Kelvo::IGLMsgQueue* queue;
};

// What happened to twins and canvases, in the order it happened. [any thread]
class Journal {
public:
    void Add(const std::string& what, const void* subject, int width = 0, int height = 0,
             Kelvo::IGLMsgQueue* queue = nullptr) {
        std::lock_guard<std::mutex> guard(mLock);
        mEvents.push_back(JournalEvent{what, subject, std::this_thread::get_id(), Kelvo::IsRenderThread(), width,
                                       height, queue});
    }
    std::vector<JournalEvent> Events() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents;
    }
    std::vector<std::string> Whats() const {
        std::vector<std::string> whats;
        for (const JournalEvent& e : Events()) whats.push_back(e.what);
        return whats;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mLock);
        mEvents.clear();
    }

private:
    mutable std::mutex mLock;
    std::vector<JournalEvent> mEvents;
};

// A plug-in twin on one of the family members: the pure operations do
// nothing except the three the library calls, which are journalled.
template <class Family>
class TestTwin final : public Family {
public:
    explicit TestTwin(Journal* journal) : mJournal(journal) {}
    ~TestTwin() override {
        if (mJournal) mJournal->Add("deleted", this);
    }

    void OnInitialize() override {}
    void OnDestroy() override {
        if (mJournal) mJournal->Add("OnDestroy", this);
    }
    void OnDraw() override {}
    void OnSetCanvas(int width, int height, Kelvo::IGLMsgQueue* msgQueue) override {
        if (mJournal) mJournal->Add("OnSetCanvas", this, width, height, msgQueue);
    }
    void OnRedraw() override {}
    void OnClear() override {}
    void OnFinishStroke() override {}

    // What the one-slot members recorded (they offer no getters of their own).
    std::vector<float>* RecordedBuffer() const { return this->mBuffer; }
    std::vector<float>* RecordedGPUData() const { return this->mGPUData; }

private:
    Journal* mJournal;
};

using TestStrokeTwin = TestTwin<Kelvo::PenStrokeDrawableRT>;
using TestPredictionTwin = TestTwin<Kelvo::PenPredictionDrawableRT>;
using TestOutlineTwin = TestTwin<Kelvo::PenOutlineDrawableRT>;
using TestPreviewTwin = TestTwin<Kelvo::PenPreviewDrawableRT>;
using TestTestTwin = TestTwin<Kelvo::PenTestDrawableRT>;

// What a plug-in drawable's constructor does: set the twin and the pool.
// lastSelf shows which object a plug-in operation ran on.
template <class Drawable>
class WithTwin : public Drawable {
public:
    WithTwin(Kelvo::PenDrawableRT* twin, Kelvo::PenGLDataManager* dataManager) {
        this->mDrawableRT = twin;
        this->mDataManager = dataManager;
    }
    Kelvo::PenDrawableRT* Twin() const { return this->mDrawableRT; }
    const void* lastSelf = nullptr;
};

class TestStrokeDrawable final : public WithTwin<Kelvo::PenStrokeDrawableGL> {
public:
    using TwinType = TestStrokeTwin;
    using WithTwin::WithTwin;
    bool Draw(const Kelvo::MotionEvent*, Kelvo::RectF*) override { return Ran(); }
    bool Redraw(const Kelvo::MotionEvent*, Kelvo::RectF*) override { return Ran(); }
    bool EndStroke(Kelvo::RectF*) override { return Ran(); }
    void ClearStroke() override { Ran(); }
    bool CopyPrevStroke() const { return mCopyPrevStroke; }
    void SetInitialTolerance(float tolerance) { mInitialTolerance = tolerance; }

private:
    bool Ran() {
        lastSelf = this;
        return true;
    }
};

class TestPredictionDrawable final : public WithTwin<Kelvo::PenPredictionDrawableGL> {
public:
    using TwinType = TestPredictionTwin;
    using WithTwin::WithTwin;
    bool DrawPrediction(const Kelvo::MotionEvent*, Kelvo::RectF*) override { return Ran(); }
    bool ClearPrediction(Kelvo::RectF*) override { return Ran(); }

private:
    bool Ran() {
        lastSelf = this;
        return true;
    }
};

class TestOutlineDrawable final : public WithTwin<Kelvo::PenOutlineDrawableGL> {
public:
    using TwinType = TestOutlineTwin;
    using WithTwin::WithTwin;
    bool DrawOutline(const Kelvo::MotionEvent*, Kelvo::RectF*) override { return Ran(); }
    bool RedrawOutline(const Kelvo::MotionEvent*, Kelvo::RectF*) override { return Ran(); }

private:
    bool Ran() {
        lastSelf = this;
        return true;
    }
};

class TestPreviewDrawable final : public WithTwin<Kelvo::PenPreviewDrawableGL> {
public:
    using TwinType = TestPreviewTwin;
    using WithTwin::WithTwin;
    bool Draw(const Kelvo::MotionEvent*, Kelvo::RectF*) override { return Ran(); }
    bool Redraw(const Kelvo::MotionEvent*, Kelvo::RectF*) override { return Ran(); }
    bool DrawPreview(Kelvo::RectF*) override { return Ran(); }

private:
    bool Ran() {
        lastSelf = this;
        return true;
    }
};

class TestTestDrawable final : public WithTwin<Kelvo::PenTestDrawableGL> {
public:
    using TwinType = TestTestTwin;
    using WithTwin::WithTwin;
    bool DrawTest(Kelvo::RectF*) override { return Ran(); }

private:
    bool Ran() {
        lastSelf = this;
        return true;
    }
};

// One of the five drawables behind one face, for tests that treat them alike.
// The twin is made with the drawable and handed over to it.
class DrawableUnderTest {
public:
    virtual ~DrawableUnderTest() = default;
    virtual Kelvo::IPenDrawableGL* Drawable() = 0;
    virtual void Destroy() = 0;  // the class's own destroy()
    virtual Kelvo::PenDrawableRT* Twin() = 0;
};

template <class Fixture>
class DrawableHolder final : public DrawableUnderTest {
public:
    DrawableHolder(Journal* journal, Kelvo::PenGLDataManager* dataManager)
        : mDrawable(new typename Fixture::TwinType(journal), dataManager) {}
    Kelvo::IPenDrawableGL* Drawable() override { return &mDrawable; }
    void Destroy() override { mDrawable.destroy(); }
    Kelvo::PenDrawableRT* Twin() override { return mDrawable.Twin(); }

private:
    Fixture mDrawable;
};

enum class EntryLog { kNone, kSignature, kSignatureAndCanvas };

struct DrawableKind {
    const char* name;
    const char* className;  // also the tag of its error logs
    EntryLog entryLog;      // its debug line on "kel_log" when SetCanvas is entered
    std::unique_ptr<DrawableUnderTest> (*make)(Journal* journal, Kelvo::PenGLDataManager* dataManager);

    std::string SetCanvasSignature() const {
        return std::string("virtual bool Kelvo::") + className + "::SetCanvas(Kelvo::IKVPenCanvas *)";
    }
};

inline void PrintTo(const DrawableKind& kind, std::ostream* os) { *os << kind.name; }

template <class Fixture>
std::unique_ptr<DrawableUnderTest> Make(Journal* journal, Kelvo::PenGLDataManager* dataManager) {
    return std::unique_ptr<DrawableUnderTest>(new DrawableHolder<Fixture>(journal, dataManager));
}

inline const DrawableKind kDrawableKinds[] = {
    {"Stroke", "PenStrokeDrawableGL", EntryLog::kNone, &Make<TestStrokeDrawable>},
    {"Prediction", "PenPredictionDrawableGL", EntryLog::kSignatureAndCanvas, &Make<TestPredictionDrawable>},
    {"Outline", "PenOutlineDrawableGL", EntryLog::kSignature, &Make<TestOutlineDrawable>},
    {"Preview", "PenPreviewDrawableGL", EntryLog::kSignatureAndCanvas, &Make<TestPreviewDrawable>},
    {"Test", "PenTestDrawableGL", EntryLog::kSignatureAndCanvas, &Make<TestTestDrawable>},
};

// A real canvas whose dropped references are journalled. The test owns it;
// it keeps the canvas's creation reference and gives it back when deleted, so
// it must outlive every task that may still use it.
class TracedCanvas final : public Kelvo::IKVPenCanvas {
public:
    TracedCanvas(Kelvo::IKVPenCanvas* canvas, Journal* journal) : mCanvas(canvas), mJournal(journal) {}
    ~TracedCanvas() override { mCanvas->Unref(); }

    Kelvo::IGLMsgQueue* GetMsgQueue() const override { return mCanvas->GetMsgQueue(); }
    void Ref() override { mCanvas->Ref(); }
    void Unref() override {
        mJournal->Add("canvas released", this);
        mCanvas->Unref();
    }
    int GetRefCount() const override { return mCanvas->GetRefCount(); }
    Kelvo::IKVBitmap* GetBitmap() const override { return mCanvas->GetBitmap(); }
    int GetKind() const override { return mCanvas->GetKind(); }

private:
    Kelvo::IKVPenCanvas* const mCanvas;
    Journal* const mJournal;
};

// A bitmap of any size, zero sides included (the stand-in gives every bitmap
// with a zero side the size 0 x 0). Owned by the test; it has no pixels.
class SizedBitmap final : public Kelvo::IKVBitmap {
public:
    SizedBitmap(Kelvo::IGLMsgQueue* queue, int width, int height) : mQueue(queue), mWidth(width), mHeight(height) {}
    ~SizedBitmap() override = default;

    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    Kelvo::IGLMsgQueue* GetMsgQueue() const override { return mQueue; }
    void Ref() override { ++mRefCount; }
    void Unref() override { --mRefCount; }
    int GetRefCount() const override { return mRefCount; }
    bool ReadPixels(const Kelvo::Rect&, void*) override { return false; }
    void SetName(const char*) override {}
    const char* GetName() const override { return ""; }
    void Initialize(int) override {}
    void SetEnabled(bool, int) override {}
    bool IsEnabled() const override { return false; }
    uint32_t* GetPixels() override { return nullptr; }

private:
    Kelvo::IGLMsgQueue* const mQueue;
    const int mWidth;
    const int mHeight;
    int mRefCount = 1;
};

// Passes every task on to a real queue and notes, in a log shared between
// several such queues, which queue each task was posted to.
class RecordingQueue final : public Kelvo::IGLMsgQueue {
public:
    RecordingQueue(const char* name, Kelvo::IGLMsgQueue* target, std::vector<std::string>* posts)
        : mName(name), mTarget(target), mPosts(posts) {}
    bool PostTask(Kelvo::ITask* task) override {
        mPosts->push_back(mName);
        return mTarget->PostTask(task);
    }

private:
    const char* const mName;
    Kelvo::IGLMsgQueue* const mTarget;
    std::vector<std::string>* const mPosts;  // written on the posting thread
};

// Holds a queue's thread until Open() (or the gate's end), so that tasks
// posted meanwhile are still waiting. The hold ends on its own after 10 s, so
// a test that never opens fails instead of hanging.
class RenderGate {
public:
    ~RenderGate() { Open(); }
    bool Close(Kelvo::IGLMsgQueue* queue) {
        // The task keeps the shared state, not the gate, so it may outlive it.
        static Holder holder;
        return Kelvo::WorkerTask::PostMember1(queue, &holder, &Holder::Hold, mOpened);
    }
    void Open() {
        if (!mIsOpen) mOpen.set_value();
        mIsOpen = true;
    }

private:
    struct Holder {
        void Hold(std::shared_future<void> opened) { opened.wait_for(std::chrono::seconds(10)); }
    };
    std::promise<void> mOpen;
    std::shared_future<void> mOpened = mOpen.get_future().share();
    bool mIsOpen = false;
};

// The id of the thread that runs queue's tasks (a default id when it does not
// answer within 10 s).
inline std::thread::id ThreadOf(Kelvo::IGLMsgQueue* queue) {
    struct Probe {
        void Note(std::shared_ptr<std::promise<std::thread::id>> id) { id->set_value(std::this_thread::get_id()); }
    };
    static Probe probe;
    auto id = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> answer = id->get_future();
    if (!Kelvo::WorkerTask::PostMember1(queue, &probe, &Probe::Note, id)) return {};
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {};
    return answer.get();
}

inline std::string PointerText(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

}  // namespace KelvoTesting
