#include "bridge/KelvoPenManagerNative.h"

#include <android/log.h>

#include <new>

#include "bridge/PenHandle.h"
#include "canvas/PenGLDataManager.h"
#include "host/PenManagerST.h"
#include "host/PluginCall.h"
#include "pen/IPen.h"

namespace Kelvo {

int32_t mPenCount = 0;
PenGLDataManager* mPenDataManager = nullptr;

namespace {

// The count is an int of the exported interface; pens made and destroyed on
// several Java threads at once change it with atomic operations on it.
void AddToPenCount(int32_t delta) { __atomic_fetch_add(&mPenCount, delta, __ATOMIC_RELAXED); }

}  // namespace

void KelvoPenManagerNative::OnRegistered() {
    __atomic_store_n(&mPenCount, 0, __ATOMIC_RELAXED);
    // Pens made after an earlier registration still use that pool; it is
    // never released, so a second one would only be lost.
    if (mPenDataManager == nullptr) mPenDataManager = new (std::nothrow) PenGLDataManager();
}

int64_t KelvoPenManagerNative::CreatePen(const String* penName, const char* function) {
    // The registry's declared entry takes the name as String*; it only reads it.
    IPen* pen = PenManagerST::GetInstance()->GetPen(const_cast<String*>(penName));
    if (pen == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, "kel_log", "KelvoPenManager can not createPen %s", function);
        return 0;
    }
    // A pen that throws while it is being set up is not handed out: removed
    // again (its library closed) and reported like one that was not made.
    if (!CallPlugin(PluginOf(pen), "IPen::setPenDataManager", [&] { pen->setPenDataManager(mPenDataManager); })) {
        PenManagerST::GetInstance()->RemovePen(pen);
        __android_log_print(ANDROID_LOG_ERROR, "kel_log", "KelvoPenManager can not createPen %s", function);
        return 0;
    }
    AddToPenCount(1);
    return HandleFromPen(pen);
}

bool KelvoPenManagerNative::DestroyPen(int64_t handle) {
    // The registry only compares the value with its live pens: an unknown
    // handle is not touched.
    PenManagerST::GetInstance()->RemovePen(reinterpret_cast<IPen*>(static_cast<intptr_t>(handle)));
    AddToPenCount(-1);
    return true;
}

int32_t KelvoPenManagerNative::GetPenCount() { return __atomic_load_n(&mPenCount, __ATOMIC_RELAXED); }

void KelvoPenManagerNative::SetPenAntiAliasEnabled(bool enabled) {
    PenManagerST::GetInstance()->SetPenAntiAliasEnabled(enabled);
}

}  // namespace Kelvo
