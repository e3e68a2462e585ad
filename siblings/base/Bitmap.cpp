#include "platform/Bitmap.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "BaseTestHooks.h"
#include "BitmapStorage.h"

namespace Kelvo {

namespace {

std::atomic<int> gLiveBitmaps{0};
std::atomic<int> gJavaLends{0};
// A process has one VM; it is the one every lent Java buffer came from.
std::atomic<JavaVM*> gJavaVm{nullptr};

// Bytes of a width x height bitmap, or -1 when the size is negative or its
// byte count does not fit an int (the limit of a Java bitmap's byte count).
long long ByteCount(int width, int height) {
    if (width < 0 || height < 0) return -1;
    // The pixel count fits 64 bits for any two ints; the byte count may not.
    long long pixels = static_cast<long long>(width) * height;
    return pixels > INT_MAX / 4 ? -1 : pixels * 4;
}

// The bitmap may be destroyed on a thread the VM has never seen (a render
// thread running a Delete task): it is attached for the release only.
void ReleaseJavaBuffer(jobject buffer) {
    JavaVM* vm = gJavaVm.load(std::memory_order_acquire);
    if (vm == nullptr) return;
    JNIEnv* env = nullptr;
    bool attached = false;
    const jint state = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (state == JNI_EDETACHED) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return;
        attached = true;
    } else if (state != JNI_OK) {
        return;
    }
    env->DeleteGlobalRef(buffer);
    --gJavaLends;
    if (attached) vm->DetachCurrentThread();
}

}  // namespace

Bitmap::Bitmap() : mPixels(nullptr), mWidth(0), mHeight(0), mOwned(false), mLender(nullptr) { ++gLiveBitmaps; }

Bitmap::~Bitmap() {
    BitmapStorage::Reset(this);
    --gLiveBitmaps;
}

bool BitmapStorage::Allocate(Bitmap* bitmap, int width, int height) {
    Reset(bitmap);
    long long bytes = ByteCount(width, height);
    if (bytes < 0) return false;
    if (bytes > 0) {
        bitmap->mPixels = new (std::nothrow) uint32_t[bytes / 4]();
        if (bitmap->mPixels == nullptr) return false;
        bitmap->mOwned = true;
    }
    bitmap->mWidth = width;
    bitmap->mHeight = height;
    return true;
}

bool BitmapStorage::CopyFrom(Bitmap* bitmap, const void* pixels, int width, int height) {
    long long bytes = ByteCount(width, height);
    if (bytes < 0 || (bytes > 0 && pixels == nullptr)) {
        Reset(bitmap);
        return false;
    }
    uint32_t* copy = nullptr;
    if (bytes > 0) {
        // Copied before the old pixels go, so pixels may be this bitmap's own.
        copy = new (std::nothrow) uint32_t[bytes / 4];
        if (copy == nullptr) {
            Reset(bitmap);
            return false;
        }
        std::memcpy(copy, pixels, static_cast<size_t>(bytes));
    }
    Reset(bitmap);
    bitmap->mPixels = copy;
    bitmap->mOwned = copy != nullptr;
    bitmap->mWidth = width;
    bitmap->mHeight = height;
    return true;
}

void BitmapStorage::Lend(Bitmap* bitmap, void* pixels, int width, int height) {
    Reset(bitmap);
    long long bytes = ByteCount(width, height);
    if (bytes < 0 || (bytes > 0 && pixels == nullptr)) return;
    bitmap->mPixels = bytes > 0 ? static_cast<uint32_t*>(pixels) : nullptr;
    bitmap->mWidth = width;
    bitmap->mHeight = height;
}

bool BitmapStorage::LendJava(Bitmap* bitmap, JNIEnv* env, jobject buffer, void* pixels, int width, int height) {
    Reset(bitmap);
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr) return false;
    gJavaVm.store(vm, std::memory_order_release);
    jobject held = env->NewGlobalRef(buffer);
    if (held == nullptr) return false;
    ++gJavaLends;
    Lend(bitmap, pixels, width, height);
    if (bitmap->mPixels == nullptr) {
        ReleaseJavaBuffer(held);
        return false;
    }
    bitmap->mLender = held;
    return true;
}

void BitmapStorage::Reset(Bitmap* bitmap) {
    if (bitmap->mOwned) delete[] bitmap->mPixels;
    if (bitmap->mLender != nullptr) ReleaseJavaBuffer(static_cast<jobject>(bitmap->mLender));
    bitmap->mPixels = nullptr;
    bitmap->mWidth = 0;
    bitmap->mHeight = 0;
    bitmap->mOwned = false;
    bitmap->mLender = nullptr;
}

}  // namespace Kelvo

namespace KelvoStandIn {

int LiveBitmapObjectCount() { return Kelvo::gLiveBitmaps.load(); }
int LentJavaBufferCount() { return Kelvo::gJavaLends.load(); }

bool AllocateBitmap(Kelvo::Bitmap* bitmap, int width, int height) {
    return Kelvo::BitmapStorage::Allocate(bitmap, width, height);
}
bool CopyIntoBitmap(Kelvo::Bitmap* bitmap, const void* pixels, int width, int height) {
    return Kelvo::BitmapStorage::CopyFrom(bitmap, pixels, width, height);
}
void LendToBitmap(Kelvo::Bitmap* bitmap, void* pixels, int width, int height) {
    Kelvo::BitmapStorage::Lend(bitmap, pixels, width, height);
}
void ResetBitmap(Kelvo::Bitmap* bitmap) { Kelvo::BitmapStorage::Reset(bitmap); }
bool BitmapOwnsPixels(const Kelvo::Bitmap& bitmap) { return Kelvo::BitmapStorage::OwnsPixels(bitmap); }

}  // namespace KelvoStandIn
