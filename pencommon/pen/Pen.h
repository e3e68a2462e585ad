// The exported base class of every plug-in pen: keeps the settings all pens
// share, answers null for every optional facility and computes a default
// stroke rectangle. A plug-in implements the pure operations (size bounds,
// attributes, render-thread queue) and overrides what it draws with.
//
//   class MyPen : public Kelvo::Pen {
//       float GetMinSettingValue() override { return 1; }
//       ...
//   };
//   extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() { return new (std::nothrow) MyPen(); }
//
// [main thread]; the canvas pool handed to setPenDataManager is not owned.
#pragma once

#include "pen/IPen.h"
#include "pen/PenSettingData.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT Pen : public IPen {
public:
    Pen();
    ~Pen() override;

    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

    // Negative sizes and NaN store 0.
    bool SetSize(float size) override;
    float GetSize() override;
    bool SetColor(int color) override;
    int GetColor() override;
    bool SetScreenResolution(int width, int height) override;
    // Needs the ADVANCED_SETTING attribute. Keeps only the version number of
    // the text (its first ';'-separated token; 0 counts as 1, -1 and an empty
    // token leave it unchanged) and stores "<version>;". Null stores "1;".
    // False, with version and text unchanged, without the attribute or when
    // memory runs out while the text is split or stored.
    bool SetAdvancedSetting(const String* setting) override;
    String* GetAdvancedSetting() override;
    bool SetParticleDensity(int density) override;
    int GetParticleDensity() override;
    bool SetParticleSize(float size) override;
    float GetParticleSize() override;
    bool SetRenderingLevel(int level) override;
    int GetRenderingLevel() override;
    bool SetEnhancedAntiAlias(bool enabled) override;
    IPenStrokeDrawableGL* GetStrokeDrawableGL() override;
    IPenPredictionDrawableGL* GetPredictionStrokeDrawableGL() override;
    IPenOutlineDrawableGL* GetOutlineDrawableGL() override;
    IPenPreviewDrawableGL* GetPreviewDrawableGL() override;
    IPenTestDrawableGL* GetTestDrawableGL() override;
    IPenWetDryable* GetWetDryable() override;
    IPenMorphable* GetMorphable() override;
    // The bounding box of the points grown by size on every side; (0, 0, 0, 0)
    // for no points. NaN coordinates never replace a bound.
    RectF GetStrokeRect(const PointF* points, const float* pressures, const long* timestamps, int count,
                        float size, bool flag, const String* text) override;
    // Null is refused (false) and keeps the previous pool.
    bool setPenDataManager(PenGLDataManager* manager) override;

    PenSettingData* getSettingData() { return &mSettingData; }
    int getVersion() const { return mVersion; }

protected:
    PenGLDataManager* mPenDataManager;

private:
    PenSettingData mSettingData;
    int mVersion;
};

}  // namespace Kelvo
