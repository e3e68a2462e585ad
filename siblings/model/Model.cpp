/*
 * Holds a pen stroke (its pen's name, size, particle settings, rendering level, colour, tool type
 * and an optional advanced setting) and the points drawn with it, plus a list that hands out
 * strokes by index. Points are appended with their pressure and timestamp and read back by index.
 * Each reader checks its index against the count and gives a zero value or null outside it, so
 * callers get no out-of-range failure.
 */
#include "platform/Model.h"

namespace Kelvo {

ObjectStroke::ObjectStroke() = default;

ObjectStroke::~ObjectStroke() = default;

bool ObjectStroke::Construct(const String* penName) {
    // A missing or unconstructed name is an empty one, not a failure.
    if (penName == nullptr || penName->GetUTF8Size() == 0) return mPenName.Construct();
    return mPenName.Construct(*penName);
}

void ObjectStroke::SetPenSize(float size) { mPenSize = size; }

void ObjectStroke::SetParticleDensity(int density) { mParticleDensity = density; }

void ObjectStroke::SetParticleSize(float size) { mParticleSize = size; }

void ObjectStroke::SetRenderingLevel(int level) { mRenderingLevel = level; }

void ObjectStroke::SetColor(unsigned int color) { mColor = color; }

void ObjectStroke::SetToolType(int toolType) { mToolType = toolType; }

void ObjectStroke::SetAdvancedPenSetting(const String* setting) {
    // Out of memory keeps the previous setting: String::Construct changes
    // nothing when it fails.
    if (setting == nullptr || setting->GetUTF8Size() == 0) {
        mAdvancedSetting.Clear();
        return;
    }
    mAdvancedSetting.Construct(*setting);
}

// Points keep the order they were added in, so one index addresses the same point in GetPoint,
// GetPressure and GetTimestamp.
void ObjectStroke::AddPoint(PointF point, float pressure, int timestamp) {
    mPoints.push_back(StrokePoint{point, pressure, timestamp});
}

PointF ObjectStroke::GetPoint(int i) const {
    // Any index outside 0 to count-1 (for example -1, or the count itself) gives the origin, and
    // so does every index of a stroke with no points.
    if (i < 0 || i >= GetPointCount()) return PointF{0.0f, 0.0f};
    return mPoints[i].point;
}

float ObjectStroke::GetPressure(int i) const {
    if (i < 0 || i >= GetPointCount()) return 0.0f;
    return mPoints[i].pressure;
}

int ObjectStroke::GetTimestamp(int i) const {
    if (i < 0 || i >= GetPointCount()) return 0;
    return mPoints[i].timestamp;
}

ObjectList::ObjectList() = default;

ObjectList::~ObjectList() = default;

// An index outside the list, or any index of an empty list, gives nullptr, which the caller has to
// check.
ObjectStroke* ObjectList::Get(int i) const {
    if (i < 0 || i >= GetCount()) return nullptr;
    return mObjects[i];
}

}  // namespace Kelvo
