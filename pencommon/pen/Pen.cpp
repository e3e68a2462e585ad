#include "pen/Pen.h"

#include <cerrno>
#include <climits>
#include <cstdio>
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

// The number atoi would read from the token's UTF-8 form; false when the
// form cannot be made.
bool ReadTokenNumber(const String& token, int* number) {
    const int size = token.GetUTF8Size();
    char* text = new (std::nothrow) char[size];
    if (text == nullptr) return false;
    token.GetUTF8(text, size);
    *number = ParseLeadingInt(text);
    delete[] text;
    return true;
}

}  // namespace

bool Pen::SetAdvancedSetting(const String* setting) {
    if (!GetPenAttribute(PEN_ATTRIBUTE_ADVANCED_SETTING)) return false;

    // Worked out aside and committed only once the text has been split and
    // the new text built, so a failure leaves the pen as it was.
    int version = mVersion;
    if (setting == nullptr) {
        version = 1;
    } else {
        // A shell holds no tokens; any other text must be copied whole.
        String work;
        if (setting->GetUTF8Size() > 0 && !work.Construct(*setting)) return false;
        bool first = true;
        String token;
        while (work.GetLength() > 0) {
            // A failed split leaves the working text as it was: going on would
            // spin, or read a stale token as a later one.
            if (!work.Token(";", &token)) return false;
            // Only the first token counts, so later ones are not converted.
            if (first && token.GetUTF8Size() >= 1 && token.GetLength() >= 1) {
                int number = 0;
                if (!ReadTokenNumber(token, &number)) return false;
                if (number != -1) version = number == 0 ? 1 : number;
            }
            first = false;
        }
    }

    // Construct replaces the text only once the copy is made, where Clear and
    // Append would leave it empty when memory runs out.
    char text[16];
    std::snprintf(text, sizeof text, "%d;", version);
    if (!mSettingData.mAdvancedSetting.Construct(text)) return false;
    mVersion = version;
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
