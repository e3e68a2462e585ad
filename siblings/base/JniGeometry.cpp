/*
 * Moves rectangles and points between the native RectF and PointF and the android.graphics RectF
 * and PointF, using the field and constructor IDs cached by JniReferences; each call fails quietly
 * on a null env or object, or on a class that cannot be found.
 */
#include "JniReferences.h"
#include "platform/Jni.h"

namespace Kelvo {

bool RectToJRect(const RectF& rect, JNIEnv* env, jobject javaRect) {
    if (env == nullptr || javaRect == nullptr) return false;
    const JniReferences::RectFClass* c = JniReferences::GetRectF(env);
    if (c == nullptr) return false;
    env->SetFloatField(javaRect, c->left, rect.left);
    env->SetFloatField(javaRect, c->top, rect.top);
    env->SetFloatField(javaRect, c->right, rect.right);
    env->SetFloatField(javaRect, c->bottom, rect.bottom);
    return true;
}

JNI_RectF::JNI_RectF(JNIEnv* env, const RectF& rect) : mObject(nullptr) {
    if (env == nullptr) return;
    const JniReferences::RectFClass* c = JniReferences::GetRectF(env);
    if (c == nullptr) return;
    mObject = env->NewObject(c->clazz, c->constructor, rect.left, rect.top, rect.right, rect.bottom);
    // A constructor exception is reported and cleared by Raised, leaving the wrapper with no
    // object.
    if (JniReferences::Raised(env)) mObject = nullptr;
}

PointF JNI_PointF::ConvertToPoint(JNIEnv* env, jobject point) {
    if (env == nullptr || point == nullptr) return PointF{0.0f, 0.0f};
    const JniReferences::PointFClass* c = JniReferences::GetPointF(env);
    if (c == nullptr) return PointF{0.0f, 0.0f};
    return PointF{env->GetFloatField(point, c->x), env->GetFloatField(point, c->y)};
}

}  // namespace Kelvo
