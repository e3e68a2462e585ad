#include "pen/Pen.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "platform/String.h"

namespace Kelvo {

Pen::Pen() : mPenDataManager(nullptr), mVersion(1) {
    // Empty, not "1;": the text appears only with the first SetAdvancedSetting.
    mSettingData.mAdvancedSetting.Construct();
}

Pen::~Pen() = default;

bool Pen::SetSize(float size) {
    // Written so that NaN, like any negative size, ends up as 0.
    mSettingData.mSize = size > 0.0f ? size : 0.0f;
    return true;
}

float Pen::GetSize() { return mSettingData.mSize; }

bool Pen::SetColor(int color) {
    mSettingData.mColor = static_cast<unsigned int>(color);
    return true;
}

int Pen::GetColor() { return static_cast<int>(mSettingData.mColor); }

bool Pen::SetScreenResolution(int width, int height) {
    mSettingData.mScreenWidth = width;
    mSettingData.mScreenHeight = height;
    return true;
}

namespace {

// atoi() is undefined for numbers outside int; saturate instead, which keeps
// every in-range text reading exactly as atoi reads it.
int ParseLeadingInt(const char* text) {
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

bool Pen::SetAdvancedSetting(const String* setting) {
    if (!GetPenAttribute(PEN_ATTRIBUTE_ADVANCED_SETTING)) return false;

    if (setting == nullptr) {
        mVersion = 1;
    } else {
        String work;
        if (!work.Construct(*setting)) work.Construct();
        bool first = true;
        String token;
        token.Construct();
        while (work.GetLength() > 0) {
            // Token always consumes at least the delimiter, so the loop ends.
            work.Token(";", &token);
            if (token.GetUTF8Size() >= 1 && token.GetLength() >= 1) {
                int number = ParseLeadingInt(token.GetPointer());
                if (first && number != -1) mVersion = number == 0 ? 1 : number;
            }
            first = false;
        }
    }

    String& stored = mSettingData.mAdvancedSetting;
    stored.Clear();
    stored.Append(mVersion);
    stored.Append(";");
    return true;
}

String* Pen::GetAdvancedSetting() { return &mSettingData.mAdvancedSetting; }

bool Pen::SetParticleDensity(int density) {
    mSettingData.mParticleDensity = density;
    return true;
}

int Pen::GetParticleDensity() { return mSettingData.mParticleDensity; }

bool Pen::SetParticleSize(float size) {
    mSettingData.mParticleSize = size;
    return true;
}

float Pen::GetParticleSize() { return mSettingData.mParticleSize; }

bool Pen::SetRenderingLevel(int level) {
    mSettingData.mRenderingLevel = level;
    return true;
}

int Pen::GetRenderingLevel() { return mSettingData.mRenderingLevel; }

bool Pen::SetEnhancedAntiAlias(bool enabled) {
    mSettingData.mEnhancedAntiAlias = enabled;
    return true;
}

IPenStrokeDrawableGL* Pen::GetStrokeDrawableGL() { return nullptr; }
IPenPredictionDrawableGL* Pen::GetPredictionStrokeDrawableGL() { return nullptr; }
IPenOutlineDrawableGL* Pen::GetOutlineDrawableGL() { return nullptr; }
IPenPreviewDrawableGL* Pen::GetPreviewDrawableGL() { return nullptr; }
IPenTestDrawableGL* Pen::GetTestDrawableGL() { return nullptr; }
IPenWetDryable* Pen::GetWetDryable() { return nullptr; }
IPenMorphable* Pen::GetMorphable() { return nullptr; }

RectF Pen::GetStrokeRect(const PointF* points, const float*, const long*, int count, float size, bool,
                         const String*) {
    RectF rect;
    if (count < 1 || points == nullptr) {
        rect.Set(0, 0, 0, 0);
        return rect;
    }
    float minX = points[0].x, maxX = points[0].x;
    float minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        const PointF& p = points[i];
        if (p.x < minX) minX = p.x;
        if (p.x > maxX) maxX = p.x;
        if (p.y < minY) minY = p.y;
        if (p.y > maxY) maxY = p.y;
    }
    rect.Set(minX - size, minY - size, maxX + size, maxY + size);
    return rect;
}

bool Pen::setPenDataManager(PenGLDataManager* manager) {
    if (manager == nullptr) return false;
    mPenDataManager = manager;
    return true;
}

}  // namespace Kelvo
