// The bridge's native half when its non-throwing allocations fail one at a
// time: the tasks that free the pixel copies, the stroke rectangle's padded
// arrays and the pen manager's pool; the copy-back allocates nothing.
// Each failure gives the documented result, frees what was made, and the
// same call succeeds once memory is back.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/BaseTestHooks.h"
#include "bridge/KelvoPenGlue.h"
#include "bridge/KelvoPenManagerNative.h"
#include "bridge/KelvoPenNative.h"
#include "bridge/PenHandle.h"
#include "bridge/SourceBitmapTargets.h"
#include "canvas/PenGLDataManager.h"
#include "drawable/IBitmapSettable.h"
#include "drawable/IPenDrawableGL.h"
#include "graphics/GraphicsTestHooks.h"
#include "host/PenManagerST.h"
#include "pen/Pen.h"
#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/Graphics.h"
#include "platform/Jni.h"
#include "platform/Renderer.h"
#include "platform/String.h"
#include "renderer/RendererTestHooks.h"
#include "testing/AllocationFailure.h"

namespace {

using namespace Kelvo;
using KelvoTesting::FailNthNothrowAllocation;
using KelvoTesting::NothrowAllocationsSinceArmed;

constexpr int kWalkLimit = 1000;  // far above a call's allocations; ends a runaway walk

// createRT is called before m_renderThread is read, so that the render thread exists first. Every
// test waits on this one queue, so that queued uploads and freeing tasks have run before any count
// is compared.
IGLMsgQueue* Queue() {
    createRT();
    return m_renderThread->GetMsgQueue();
}

using KelvoTesting::RecordingTarget;

// A stroke drawable that draws nothing. It holds one reference-counted canvas and routes both
// source setters to a single RecordingTarget, so the tests can see exactly what the bridge handed
// over.
class FakeStrokeDrawable : public IPenStrokeDrawableGL {
public:
    ~FakeStrokeDrawable() override { KVGraphicsFactory::ReleaseCanvas(mCanvas); }
    // The new canvas is referenced before the old one is released, so setting the canvas it
    // already holds cannot drop that canvas to zero references between the two calls.
    bool SetCanvas(IKVPenCanvas* canvas) override {
        KVGraphicsFactory::RefCanvas(canvas);
        KVGraphicsFactory::ReleaseCanvas(mCanvas);
        mCanvas = canvas;
        return true;
    }
    IKVPenCanvas* GetCanvas() override { return mCanvas; }
    int GetCanvasBitmapType() override { return 0; }
    void SetCanvasCleared() override {}
    IReferenceBitmapSettable* GetReferenceBitmapSettable() override { return &mTarget; }
    IDepthMapBitmapSettable* GetDepthMapBitmapSettable() override { return &mTarget; }
    bool Draw(const MotionEvent*, RectF*) override { return true; }
    bool Redraw(const MotionEvent*, RectF*) override { return true; }
    bool EndStroke(RectF*) override { return false; }
    void ClearStroke() override {}
    bool RedrawPen(const ObjectList*, RectF*) override { return false; }
    void SetCopyPrevStroke(bool) override {}
    float GetInitialToloerance() override { return 0.0f; }

    IKVPenCanvas* mCanvas = nullptr;
    RecordingTarget mTarget;
};

// A pen whose settings range is 1 to 2, with no message queue and the fake stroke drawable.
// GetStrokeRect counts its calls and then defers to Pen's own, so a test can tell whether the
// bridge ever reached the pen.
class FakePen : public Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 2.0f; }
    bool GetPenAttribute(PenAttribute) override { return false; }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }
    IPenStrokeDrawableGL* GetStrokeDrawableGL() override { return &mStroke; }
    RectF GetStrokeRect(const PointF* points, const float* pressures, const long* timestamps, int count, float size,
                        bool flag, const String* text) override {
        ++mStrokeRectCalls;
        return Pen::GetStrokeRect(points, pressures, timestamps, count, size, flag, text);
    }

    FakeStrokeDrawable mStroke;
    int mStrokeRectCalls = 0;
};

// Gives a width x height bitmap in which pixel i holds first + i. For example, Filled(3, 2,
// 0xFF000010u) holds 0xFF000010 through 0xFF000015, row by row, which is kPixels below.
std::unique_ptr<Bitmap> Filled(int width, int height, uint32_t first) {
    auto bitmap = std::make_unique<Bitmap>();
    EXPECT_TRUE(KelvoStandIn::AllocateBitmap(bitmap.get(), width, height));
    auto* pixels = static_cast<uint32_t*>(bitmap->GetBuffer());
    for (int i = 0; i < width * height; ++i) pixels[i] = first + static_cast<uint32_t>(i);
    return bitmap;
}

// Reads the whole bitmap through ReadPixels. A bitmap that is 0 wide or 0 high yields an empty
// vector, and ReadPixels is never called.
std::vector<uint32_t> Read(IKVBitmap* bitmap) {
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap->GetWidth() * bitmap->GetHeight()));
    if (!pixels.empty()) {
        EXPECT_TRUE(bitmap->ReadPixels(Rect{0, 0, bitmap->GetWidth(), bitmap->GetHeight()}, pixels.data()));
    }
    return pixels;
}

// The six pixels of Filled(3, 2, 0xFF000010u): what every source setter must end up uploading.
const std::vector<uint32_t> kPixels{0xFF000010u, 0xFF000011u, 0xFF000012u, 0xFF000013u, 0xFF000014u, 0xFF000015u};

using KelvoTesting::SourceCase;
using KelvoTesting::kSourceSetters;

// The pixels a source setter takes are uploaded later and freed by a task
// made before that upload, so none of them may outlive the call's work,
// whichever allocation fails; without the task nothing is uploaded.
TEST(KelvoPenNativeAllocation, SourceSettersFailWithErrorTwoOrHandOverAndFreeTheirPixels) {
    for (const SourceCase& c : kSourceSetters) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
        const int pixelObjects = KelvoStandIn::LiveBitmapObjectCount();
        const int gpuBitmaps = KelvoStandIn::LiveBitmapCount();
        // n walks upward from the first nothrow allocation. A call that makes fewer than n
        // allocations never hits the armed failure, so it runs whole, and that run ends the walk.
        int n = 1;
        for (; n < kWalkLimit; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            FakePen pen;
            // The pixels are handed to the setter. The live-object count below shows that the
            // setter frees them whether it succeeds or fails.
            Bitmap* pixels = Filled(3, 2, 0xFF000010u).release();
            Error::SetError(0);
            FailNthNothrowAllocation(n);
            const bool set = c.set(&pen, KelvoPenNative::Drawable::kStroke, pixels, "label", nullptr);
            // This is read before disarming. It is true when the call made its n-th allocation,
            // which means the failure really struck that call.
            const bool reached = NothrowAllocationsSinceArmed() >= n;
            FailNthNothrowAllocation(0);
            // Waiting lets the queued freeing task, and any upload, finish before the live counts
            // are compared with those taken before the walk.
            ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
            EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects) << "the pixels are freed";
            if (set) {
                ASSERT_NE(pen.mStroke.mTarget.mBitmap, nullptr);
                // The graphics library's own shortage gives an empty bitmap.
                if (pen.mStroke.mTarget.mBitmap->GetWidth() != 0) {
                    EXPECT_EQ(Read(pen.mStroke.mTarget.mBitmap), kPixels);
                }
            } else {
                // A refusal is expected only when the armed failure fired. Returning false on an
                // unarmed run would fail here.
                EXPECT_TRUE(reached);
                EXPECT_EQ(Error::GetError(), 2u);
                EXPECT_EQ(pen.mStroke.mTarget.mBitmap, nullptr);
                EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), gpuBitmaps) << "nothing was uploaded";
            }
            // Unarmed run: the call made fewer than n allocations, so it must succeed with all six
            // pixels, and the walk stops.
            if (!reached) {
                EXPECT_TRUE(set);
                EXPECT_EQ(Read(pen.mStroke.mTarget.mBitmap), kPixels);
                break;
            }
        }
        EXPECT_GT(n, 2);  // at least the freeing task and the GPU bitmap's pixels
    }
}

// The same for the drawing target: the freeing task is made before the
// upload, so its absence refuses the pixels (freed at once) instead of
// leaving them with no owner.
TEST(KelvoPenNativeAllocation, SetBitmapFreesItsPixelsWhicheverAllocationFails) {
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
    const int pixelObjects = KelvoStandIn::LiveBitmapObjectCount();
    const int gpuBitmaps = KelvoStandIn::LiveBitmapCount();
    // Counts the allocations whose failure makes SetBitmap refuse. The other failures must still
    // leave a canvas, or none at all.
    int refused = 0;
    int n = 1;
    for (; n < kWalkLimit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        FakePen pen;
        Bitmap* pixels = Filled(2, 1, 0xFF0000A0u).release();
        Error::SetError(0);
        FailNthNothrowAllocation(n);
        const bool set = KelvoPenNative::SetBitmap(&pen, KelvoPenNative::Drawable::kStroke, pixels, "label");
        const bool reached = NothrowAllocationsSinceArmed() >= n;
        FailNthNothrowAllocation(0);
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
        EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects) << "the pixels are freed";
        // Success must leave a canvas, even when a failure deeper down left that canvas's bitmap
        // degraded.
        if (set) {
            ASSERT_NE(pen.mStroke.mCanvas, nullptr) << "the drawable's SetCanvas result";
        } else {
            ++refused;
            EXPECT_EQ(Error::GetError(), 2u);
            EXPECT_EQ(pen.mStroke.mCanvas, nullptr);
            EXPECT_EQ(KelvoStandIn::LiveBitmapCount(), gpuBitmaps) << "nothing was uploaded";
        }
        // The full run: the canvas holds the two pixels of Filled(2, 1, 0xFF0000A0u), namely
        // 0xFF0000A0 and 0xFF0000A1.
        if (!reached) {
            EXPECT_TRUE(set);
            EXPECT_EQ(Read(pen.mStroke.mCanvas->GetBitmap()), (std::vector<uint32_t>{0xFF0000A0u, 0xFF0000A1u}));
            break;
        }
    }
    // The freeing task's absence, and the GPU bitmap's pixels: a canvas
    // without them would draw nothing while every call reported success.
    EXPECT_EQ(refused, 2) << "only the freeing task and the GPU bitmap's pixels refuse the pixels";
}

// Three points, but one pressure and two timestamps, so the native half must pad both shorter
// arrays to the point count. The points span x 10..30 and y 5..40; grown by size 2 on every side,
// that gives (8, 3, 32, 42).
TEST(KelvoPenNativeAllocation, StrokeRectWithoutItsPaddedCopiesIsEmptyWithErrorTwo) {
    const PointF points[] = {{10, 20}, {30, 5}, {20, 40}};
    const float pressures[] = {0.5f};
    const int32_t timestamps[] = {-7, 9};
    const RectF expected{8.0f, 3.0f, 32.0f, 42.0f};
    int failures = 0;
    for (int n = 1; n < kWalkLimit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        FakePen pen;
        Error::SetError(0);
        FailNthNothrowAllocation(n);
        const RectF rect =
            KelvoPenNative::GetStrokeRect(&pen, points, 3, pressures, 1, timestamps, 2, 2.0f, false, nullptr);
        const bool reached = NothrowAllocationsSinceArmed() >= n;
        FailNthNothrowAllocation(0);
        // No failure fired, so the padding succeeded, the pen was asked exactly once, and its own
        // rectangle came back with no error.
        if (!reached) {
            EXPECT_EQ(pen.mStrokeRectCalls, 1);
            EXPECT_EQ(Error::GetError(), 0u);
            EXPECT_EQ(rect.left, expected.left);
            EXPECT_EQ(rect.top, expected.top);
            EXPECT_EQ(rect.right, expected.right);
            EXPECT_EQ(rect.bottom, expected.bottom);
            break;
        }
        // Any failure that fired before the pen was reached must give the empty rectangle and
        // error 2, without the pen being asked.
        ++failures;
        EXPECT_EQ(pen.mStrokeRectCalls, 0) << "the pen is not asked";
        EXPECT_EQ(Error::GetError(), 2u);
        EXPECT_EQ(rect.left, 0.0f);
        EXPECT_EQ(rect.top, 0.0f);
        EXPECT_EQ(rect.right, 0.0f);
        EXPECT_EQ(rect.bottom, 0.0f);
    }
    EXPECT_EQ(failures, 2) << "the padded pressures and the widened timestamps";
}

// A target of another size than the canvas is read into in place: the copy
// needs no memory of its own, so it cannot fail for the want of it.
TEST(KelvoPenNativeAllocation, CopyIntoAnotherSizeAllocatesNothing) {
    // A 4 x 3 source is read into a 2 x 2 target, so sizes differ and the copy must work in place.
    std::unique_ptr<Bitmap> source = Filled(4, 3, 0xFF000064u);  // opaque: a canvas may premultiply
    IKVBitmap* gpu = KVGraphicsFactory::CreateBitmap(Queue(), 4, 3, source->GetBuffer(), false, 1, false);
    // The upload is queued on the render thread; waiting makes sure it has run before the copy
    // reads the canvas.
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
    std::unique_ptr<Bitmap> target = Filled(2, 2, 0);
    // Arming failure of the first allocation: if the copy allocated anything, it would fail. The
    // zero count afterwards shows it allocated nothing.
    FailNthNothrowAllocation(1);
    EXPECT_TRUE(KelvoPenNative::CopyCanvasInto(gpu, target.get()));
    EXPECT_EQ(NothrowAllocationsSinceArmed(), 0);
    FailNthNothrowAllocation(0);
    const auto* pixels = static_cast<const uint32_t*>(target->GetBuffer());
    // The 2 x 2 target gets the canvas's top-left corner. Row 0 is source pixels 0 and 1 (0x64,
    // 0x65); row 1 starts at index 4 of the 4-wide source (0x68, 0x69).
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 4), (std::vector<uint32_t>{0xFF000064u, 0xFF000065u, 0xFF000068u, 0xFF000069u}));
    KVGraphicsFactory::ReleaseBitmap(gpu);
}

// Just enough of a Java VM for the pen class's natives that allocate before
// they reach the native half: setBitmap (the heap Bitmap) and getStrokeRect
// (the point buffer). Java objects are C++ objects behind jobject; classes,
// fields and methods are their interned names. No exception is ever raised.
class FakeJava {
public:
    // A direct buffer. Its capacity is reported in bytes, four per pixel, so six pixels give a
    // capacity of 24.
    struct Buffer {
        std::vector<uint32_t> pixels;
    };
    // The fields the glue reads from a Java Bitmap: its two int sizes and its pixel buffer.
    struct BitmapObject {
        int width, height;
        Buffer* buffer;
    };
    struct Point {
        float x, y;
    };
    struct Rect {
        float left, top, right, bottom;
    };
    struct Objects {
        std::vector<jobject> elements;
    };
    struct Floats {
        std::vector<float> values;
    };
    struct Ints {
        std::vector<jint> values;
    };

    FakeJava() {
        // Class, field and method ids are all pointers to interned names, so the same name always
        // yields the same id.
        mTable.FindClass = [](JNIEnv*, const char* name) { return static_cast<jclass>(Id(name)); };
        mTable.NewGlobalRef = [](JNIEnv*, jobject object) { return object; };
        mTable.DeleteGlobalRef = [](JNIEnv*, jobject) {};
        mTable.DeleteLocalRef = [](JNIEnv*, jobject) {};
        mTable.ExceptionCheck = [](JNIEnv*) -> jboolean { return JNI_FALSE; };
        mTable.ExceptionClear = [](JNIEnv*) {};
        mTable.ExceptionDescribe = [](JNIEnv*) {};
        mTable.GetFieldID = [](JNIEnv*, jclass, const char* name, const char*) {
            return static_cast<jfieldID>(Id(name));
        };
        mTable.GetMethodID = [](JNIEnv*, jclass, const char* name, const char*) {
            return static_cast<jmethodID>(Id(name));
        };
        mTable.RegisterNatives = [](JNIEnv* env, jclass, const JNINativeMethod* methods, jint count) -> jint {
            for (jint i = 0; i < count; ++i) Of(env)->mNatives[methods[i].name] = methods[i].fnPtr;
            return JNI_OK;
        };
        // Any int field other than mWidth reads the height; only a bitmap's two size fields are
        // ever read through here.
        mTable.GetIntField = [](JNIEnv*, jobject object, jfieldID field) -> jint {
            auto* bitmap = reinterpret_cast<BitmapObject*>(object);
            return Named(field, "mWidth") ? bitmap->width : bitmap->height;
        };
        // Every object field is taken to be a bitmap's buffer, whatever the field id.
        mTable.GetObjectField = [](JNIEnv*, jobject object, jfieldID) {
            return reinterpret_cast<jobject>(reinterpret_cast<BitmapObject*>(object)->buffer);
        };
        mTable.GetDirectBufferAddress = [](JNIEnv*, jobject buffer) -> void* {
            return reinterpret_cast<Buffer*>(buffer)->pixels.data();
        };
        mTable.GetDirectBufferCapacity = [](JNIEnv*, jobject buffer) -> jlong {
            return static_cast<jlong>(reinterpret_cast<Buffer*>(buffer)->pixels.size() * 4);
        };
        // A point's x for the field named x, and its y for any other float field.
        mTable.GetFloatField = [](JNIEnv*, jobject object, jfieldID field) -> jfloat {
            auto* point = reinterpret_cast<Point*>(object);
            return Named(field, "x") ? point->x : point->y;
        };
        mTable.GetArrayLength = [](JNIEnv*, jarray array) -> jsize {
            // Every array kind keeps its vector first.
            return static_cast<jsize>(reinterpret_cast<Objects*>(array)->elements.size());
        };
        mTable.GetObjectArrayElement = [](JNIEnv*, jobjectArray array, jsize i) {
            return reinterpret_cast<Objects*>(array)->elements[static_cast<size_t>(i)];
        };
        mTable.GetFloatArrayRegion = [](JNIEnv*, jfloatArray array, jsize start, jsize length, jfloat* out) {
            const auto& values = reinterpret_cast<Floats*>(array)->values;
            std::copy(values.begin() + start, values.begin() + start + length, out);
        };
        mTable.GetIntArrayRegion = [](JNIEnv*, jintArray array, jsize start, jsize length, jint* out) {
            const auto& values = reinterpret_cast<Ints*>(array)->values;
            std::copy(values.begin() + start, values.begin() + start + length, out);
        };
        // Builds the Java RectF. Varargs promote float to double, so the four bounds are read as
        // double and then narrowed. The object handed back is the address of the rectangle just
        // stored.
        mTable.NewObjectV = [](JNIEnv* env, jclass, jmethodID, va_list args) {
            Rect rect{};
            rect.left = static_cast<float>(va_arg(args, double));
            rect.top = static_cast<float>(va_arg(args, double));
            rect.right = static_cast<float>(va_arg(args, double));
            rect.bottom = static_cast<float>(va_arg(args, double));
            Of(env)->mRects.push_back(rect);
            return reinterpret_cast<jobject>(&Of(env)->mRects.back());
        };
        // The table is installed in the env, and the owner is recorded, so the capture-free
        // lambdas can reach this FakeJava through Of.
        mEnv.self.functions = &mTable;
        mEnv.owner = this;
    }

    JNIEnv* Env() { return &mEnv.self; }
    // Returns the function that RegisterNatives recorded under name, cast to the caller's
    // signature, or nullptr if the glue never registered it.
    template <class Fn>
    Fn Native(const std::string& name) const {
        auto found = mNatives.find(name);
        return found == mNatives.end() ? nullptr : reinterpret_cast<Fn>(found->second);
    }
    static const Rect* AsRect(jobject object) { return reinterpret_cast<const Rect*>(object); }

private:
    struct Holder {
        JNIEnv self;  // first, so that the JNIEnv pointer is the holder's
        FakeJava* owner;
    };
    static FakeJava* Of(JNIEnv* env) { return reinterpret_cast<Holder*>(env)->owner; }
    // One stored string per distinct name for the whole process, so ids compare by address alone;
    // Named relies on this.
    static const char* Intern(const char* name) {
        static std::set<std::string> names;
        return names.insert(name).first->c_str();
    }
    static void* Id(const char* name) { return const_cast<char*>(Intern(name)); }
    static bool Named(jfieldID field, const char* name) { return reinterpret_cast<const char*>(field) == Intern(name); }

    // Value-initialized, so every JNI function the constructor does not set stays null.
    JNINativeInterface_ mTable{};
    Holder mEnv{};
    std::map<std::string, void*> mNatives;
    std::deque<Rect> mRects;  // stable addresses for the objects handed out
};

using SetBitmapNative = jboolean (*)(JNIEnv*, jclass, jlong, jobject);
using StrokeRectNative = jobject (*)(JNIEnv*, jclass, jlong, jobjectArray, jfloatArray, jintArray, jfloat, jboolean,
                                     jstring);

// Loads the glue through the fake VM, so that its natives are registered. It then takes the sample
// ink pen from PenManagerST and gives it a pool bound to the render queue, which the sample pen's
// drawables need before they accept a canvas.
class PenGlueAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(KelvoPen_OnLoad(mJava.Env()));
        String ink;
        ink.Construct("com.orvane.android.sdk.pen.pen.preload.InkPen");
        mPen = PenManagerST::GetInstance()->GetPen(&ink);
        ASSERT_NE(mPen, nullptr);
        // The handle that the natives take, as Java would pass it.
        mHandle = HandleFromPen(mPen);
        // The sample pen's drawables take a canvas only with a pool.
        mPool = new PenGLDataManager();
        mPool->SetMsgQueue(Queue());
        ASSERT_TRUE(mPen->setPenDataManager(mPool));
    }
    void TearDown() override {
        // Disarmed first, so that no allocation made during cleanup can be failed by a test that
        // stopped early.
        FailNthNothrowAllocation(0);
        if (mPen != nullptr) PenManagerST::GetInstance()->RemovePen(mPen);
        if (mPool != nullptr) mPool->Release();
        // Lets the work queued by the pen's removal and by the pool's release finish before the
        // next test counts anything.
        ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
    }

    FakeJava mJava;
    IPen* mPen = nullptr;
    PenGLDataManager* mPool = nullptr;
    jlong mHandle = 0;
};

// The Bitmap that keeps the Java pixels is the call's first allocation.
TEST_F(PenGlueAllocation, SetBitmapWithoutItsBitmapFailsWithErrorTwoAndLeavesTheCanvas) {
    auto setBitmap = mJava.Native<SetBitmapNative>("native_setBitmap");
    ASSERT_NE(setBitmap, nullptr);
    // A 3 x 2 Java bitmap: six pixels, a 12-byte row and a buffer capacity of 24.
    FakeJava::Buffer buffer{{0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u}};
    FakeJava::BitmapObject bitmap{3, 2, &buffer};
    const jobject javaBitmap = reinterpret_cast<jobject>(&bitmap);
    const int pixelObjects = KelvoStandIn::LiveBitmapObjectCount();

    Error::SetError(0);
    FailNthNothrowAllocation(1);
    // With its first allocation failed, the glue must refuse before any canvas is made, and must
    // leave no pixel copy behind.
    EXPECT_EQ(setBitmap(mJava.Env(), nullptr, mHandle, javaBitmap), JNI_FALSE);
    EXPECT_GE(NothrowAllocationsSinceArmed(), 1);
    FailNthNothrowAllocation(0);
    EXPECT_EQ(Error::GetError(), 2u);
    // Still null, because the fixture's pen has never been given a bitmap.
    EXPECT_EQ(mPen->GetStrokeDrawableGL()->GetCanvas(), nullptr);
    EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects);

    // The same call with nothing armed: the canvas shows the six Java pixels once the upload has
    // run, and the copy is gone.
    EXPECT_EQ(setBitmap(mJava.Env(), nullptr, mHandle, javaBitmap), JNI_TRUE);
    IKVPenCanvas* canvas = mPen->GetStrokeDrawableGL()->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(KelvoStandIn::WaitForIdle(Queue()));
    EXPECT_EQ(Read(canvas->GetBitmap()), buffer.pixels);
    EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), pixelObjects) << "the copy was freed after its upload";
}

// Every copy of the Java arrays (points, pressures, timestamps) and of the
// native half's padding fails in turn: error 2 and (0, 0, 0, 0) each time.
TEST_F(PenGlueAllocation, StrokeRectWithoutAnyOfItsCopiesIsEmptyWithErrorTwo) {
    auto strokeRect = mJava.Native<StrokeRectNative>("native_getStrokeRect");
    ASSERT_NE(strokeRect, nullptr);
    FakeJava::Point p0{10, 20}, p1{30, 5};
    FakeJava::Objects points{{reinterpret_cast<jobject>(&p0), reinterpret_cast<jobject>(&p1)}};
    FakeJava::Floats pressures{{0.5f, 0.25f}};
    FakeJava::Ints timestamps{{3, 9}};
    // Each call makes a new RectF in the fake VM, so rect always names that call's own result.
    auto call = [&] {
        return FakeJava::AsRect(strokeRect(mJava.Env(), nullptr, mHandle, reinterpret_cast<jobjectArray>(&points),
                                           reinterpret_cast<jfloatArray>(&pressures),
                                           reinterpret_cast<jintArray>(&timestamps), 2.0f, JNI_FALSE, nullptr));
    };
    // Computed by the native half directly, with nothing armed, on the same inputs the Java arrays
    // hold. A nonzero right shows it is not the empty answer that a failure gives.
    const PointF native[] = {{10, 20}, {30, 5}};
    const RectF expected = KelvoPenNative::GetStrokeRect(mPen, native, 2, pressures.values.data(), 2,
                                                         timestamps.values.data(), 2, 2.0f, false, nullptr);
    ASSERT_NE(expected.right, 0.0f);

    int failures = 0;
    for (int n = 1; n < kWalkLimit; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        Error::SetError(0);
        FailNthNothrowAllocation(n);
        const FakeJava::Rect* rect = call();
        const bool reached = NothrowAllocationsSinceArmed() >= n;
        FailNthNothrowAllocation(0);
        // Even a failed call hands Java a rectangle, (0, 0, 0, 0), never a null object.
        ASSERT_NE(rect, nullptr) << "always a Java RectF";
        if (!reached) {
            EXPECT_EQ(Error::GetError(), 0u);
            EXPECT_EQ(rect->left, expected.left);
            EXPECT_EQ(rect->top, expected.top);
            EXPECT_EQ(rect->right, expected.right);
            EXPECT_EQ(rect->bottom, expected.bottom);
            break;
        }
        ++failures;
        EXPECT_EQ(Error::GetError(), 2u);
        EXPECT_EQ(rect->left, 0.0f);
        EXPECT_EQ(rect->top, 0.0f);
        EXPECT_EQ(rect->right, 0.0f);
        EXPECT_EQ(rect->bottom, 0.0f);
    }
    EXPECT_GE(failures, 3) << "at least the three Java arrays' copies";
}

// The Java manager's pool stays null when it cannot be made; pens are still
// made (without a pool), and the next registration makes the pool.
TEST(KelvoPenManagerNativeAllocation, PoolMissingAtRegistrationIsMadeByTheNextOne) {
    // OnRegistered's single nothrow allocation is the pool, so failing allocation 1 leaves the
    // pool null while registration still finishes and the count is zero.
    ASSERT_EQ(mPenDataManager, nullptr) << "no registration yet in this process";
    FailNthNothrowAllocation(1);
    KelvoPenManagerNative::OnRegistered();
    EXPECT_EQ(NothrowAllocationsSinceArmed(), 1);
    FailNthNothrowAllocation(0);
    EXPECT_EQ(mPenDataManager, nullptr);
    EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), 0);

    String ink;
    ink.Construct("com.orvane.android.sdk.pen.pen.preload.InkPen");
    // Creation does not need the pool: the pen is made without one, and the count still goes up to
    // 1.
    const int64_t handle = KelvoPenManagerNative::CreatePen(&ink, "createPen");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), 1);
    IPen* pen = PenFromHandle(handle);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->GetMsgQueue(), nullptr) << "the sample pen reports its pool's queue; it has none";
    EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(handle));
    EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), 0);

    // With memory back, registering again makes the missing pool; a registration that finds a pool
    // keeps it instead.
    KelvoPenManagerNative::OnRegistered();
    EXPECT_NE(mPenDataManager, nullptr);
}

}  // namespace
