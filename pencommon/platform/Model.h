// The model library's document stroke and object list.
//
// ObjectStroke is built in two phases (constructor, then Construct with the
// pen name), then filled with the pen's settings and its points. The caller of
// whatever made the stroke owns it and deletes it. ObjectList is only passed
// through by this library. [main thread]
#pragma once

#include <vector>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"
#include "platform/String.h"

namespace Kelvo {

class KELVO_EXPORT ObjectStroke {
public:
    ObjectStroke();
    virtual ~ObjectStroke();

    ObjectStroke(const ObjectStroke&) = delete;
    ObjectStroke& operator=(const ObjectStroke&) = delete;

    // Copies the pen name; null gives an empty name. False when out of memory.
    bool Construct(const String* penName);

    void SetPenSize(float size);
    void SetParticleDensity(int density);
    void SetParticleSize(float size);
    void SetRenderingLevel(int level);
    void SetColor(unsigned int color);
    void SetToolType(int toolType);
    // Copies the text; null gives an empty setting.
    void SetAdvancedPenSetting(const String* setting);
    // Appends a point with its pressure and timestamp.
    void AddPoint(PointF point, float pressure, int timestamp);

    const String* GetPenName() const { return &mPenName; }
    float GetPenSize() const { return mPenSize; }
    int GetParticleDensity() const { return mParticleDensity; }
    float GetParticleSize() const { return mParticleSize; }
    int GetRenderingLevel() const { return mRenderingLevel; }
    unsigned int GetColor() const { return mColor; }
    int GetToolType() const { return mToolType; }
    const String* GetAdvancedPenSetting() const { return &mAdvancedSetting; }
    int GetPointCount() const { return static_cast<int>(mPoints.size()); }
    // Point i; (0, 0) when i is out of range.
    PointF GetPoint(int i) const;
    float GetPressure(int i) const;
    int GetTimestamp(int i) const;

private:
    struct StrokePoint {
        PointF point;
        float pressure;
        int timestamp;
    };
    String mPenName;
    String mAdvancedSetting;
    float mPenSize = 0;
    int mParticleDensity = 0;
    float mParticleSize = 0;
    int mRenderingLevel = 0;
    unsigned int mColor = 0;
    int mToolType = 0;
    std::vector<StrokePoint> mPoints;
};

// A list of document objects; opaque to this library.
class KELVO_EXPORT ObjectList {
public:
    ObjectList();
    virtual ~ObjectList();
    int GetCount() const { return static_cast<int>(mObjects.size()); }
    void Add(ObjectStroke* stroke) { mObjects.push_back(stroke); }  // not owned
    ObjectStroke* Get(int i) const;

private:
    std::vector<ObjectStroke*> mObjects;
};

}  // namespace Kelvo
