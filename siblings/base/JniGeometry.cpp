#include "JniReferences.h"
#include "platform/Jni.h"

namespace Kelvo {

using JniReferences::gPointF;
using JniReferences::gRectF;

bool RectToJRect(const RectF& rect, JNIEnv* env, jobject javaRect) {
    if (env == nullptr || javaRect == nullptr || !gRectF.loaded) return false;
    env->SetFloatField(javaRect, gRectF.left, rect.left);
    env->SetFloatField(javaRect, gRectF.top, rect.top);
    env->SetFloatField(javaRect, gRectF.right, rect.right);
    env->SetFloatField(javaRect, gRectF.bottom, rect.bottom);
    return true;
}

JNI_RectF::JNI_RectF(JNIEnv* env, const RectF& rect) : mObject(nullptr) {
    if (env == nullptr || !gRectF.loaded) return;
    mObject = env->NewObject(gRectF.clazz, gRectF.constructor, rect.left, rect.top, rect.right, rect.bottom);
    if (JniReferences::Raised(env)) mObject = nullptr;
}

PointF JNI_PointF::ConvertToPoint(JNIEnv* env, jobject point, bool* converted) {
    const bool ok = env != nullptr && point != nullptr && gPointF.loaded;
    if (converted != nullptr) *converted = ok;
    if (!ok) return PointF{0.0f, 0.0f};
    return PointF{env->GetFloatField(point, gPointF.x), env->GetFloatField(point, gPointF.y)};
}

}  // namespace Kelvo
