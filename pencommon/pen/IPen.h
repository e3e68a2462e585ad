// The interface through which the registry, the pen data list and the Java
// bridge talk to a pen. Every plug-in pen derives from Pen (Pen.h), which
// implements the common settings.
//
// Pens are created by a plug-in's createPenInst and owned by the registry,
// which ends them with the virtual deleting destructor. Everything a getter
// returns is lent and stays owned by the pen. [main thread]
//
// No exception may leave a pen operation. The library calls every one of
// them through a guard (host/PluginCall.h) that reports an exception that
// does, naming the plug-in, and takes it as the call failing. The destructor
// is the exception: destructors are noexcept, so an exception leaving a
// pen's destructor ends the process inside the plug-in (std::terminate)
// before any caller could catch it; the registry has the pen out of its
// tables before the destructor runs.
//
// Teardown: the destructor ends the pen's drawables (destroy(), which posts
// their twins' end to the render thread). The registry closes the plug-in
// library only after those tasks have run, and after what they post while
// they run, kPluginUnloadRounds deep (PenDrawableRT.h, OnDestroy).
// Nothing of the plug-in may post anything later: once the twins are
// deleted, no thread of the plug-in may be left running or posting.
//
// Virtual table (plug-ins built elsewhere are called through it; the order is
// fixed, and index k below is the k-th pointer of the table):
//    0- 1 destructor (complete, deleting)
//    2 SetSize                 3 GetSize
//    4 GetMinSettingValue      5 GetMaxSettingValue
//    6 SetColor                7 GetColor
//    8 SetScreenResolution     9 SetAdvancedSetting
//   10 GetAdvancedSetting     11 SetParticleDensity
//   12 GetParticleDensity     13 SetParticleSize
//   14 GetParticleSize        15 SetRenderingLevel
//   16 GetRenderingLevel      17 SetEnhancedAntiAlias
//   18 GetPenAttribute        19 GetStrokeDrawableGL
//   20 GetPredictionStrokeDrawableGL
//   21 GetOutlineDrawableGL   22 GetPreviewDrawableGL
//   23 GetTestDrawableGL      24 GetWetDryable
//   25 GetMorphable           26 GetMsgQueue
//   27 GetStrokeRect          28 setPenDataManager
#pragma once

#include <cstdint>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class String;
class IGLMsgQueue;
class PenGLDataManager;
class IPenStrokeDrawableGL;
class IPenPredictionDrawableGL;
class IPenOutlineDrawableGL;
class IPenPreviewDrawableGL;
class IPenTestDrawableGL;
class IPenWetDryable;
class IPenMorphable;

class KELVO_EXPORT IPen {
public:
    // Passed as a 32-bit int; only ADVANCED_SETTING has a fixed role inside
    // the library (Pen::SetAdvancedSetting asks for it).
    enum PenAttribute : int32_t {
        PEN_ATTRIBUTE_COLOR = 1,
        PEN_ATTRIBUTE_SIZE = 2,
        PEN_ATTRIBUTE_CURVE = 3,
        PEN_ATTRIBUTE_ADVANCED_SETTING = 4,
        PEN_ATTRIBUTE_PARTICLE = 5,
        PEN_ATTRIBUTE_FIXED_WIDTH = 6,
    };

    virtual ~IPen() {}

    virtual bool SetSize(float size) = 0;
    virtual float GetSize() = 0;
    virtual float GetMinSettingValue() = 0;
    virtual float GetMaxSettingValue() = 0;
    virtual bool SetColor(int color) = 0;
    virtual int GetColor() = 0;
    virtual bool SetScreenResolution(int width, int height) = 0;
    // The text is read during the call; the pen keeps its own copy.
    virtual bool SetAdvancedSetting(const String* setting) = 0;
    // Lent; valid until the next SetAdvancedSetting.
    virtual String* GetAdvancedSetting() = 0;
    virtual bool SetParticleDensity(int density) = 0;
    virtual int GetParticleDensity() = 0;
    virtual bool SetParticleSize(float size) = 0;
    virtual float GetParticleSize() = 0;
    virtual bool SetRenderingLevel(int level) = 0;
    virtual int GetRenderingLevel() = 0;
    virtual bool SetEnhancedAntiAlias(bool enabled) = 0;
    virtual bool GetPenAttribute(PenAttribute attribute) = 0;
    // The optional facilities; null when the pen has none. Lent.
    virtual IPenStrokeDrawableGL* GetStrokeDrawableGL() = 0;
    virtual IPenPredictionDrawableGL* GetPredictionStrokeDrawableGL() = 0;
    virtual IPenOutlineDrawableGL* GetOutlineDrawableGL() = 0;
    virtual IPenPreviewDrawableGL* GetPreviewDrawableGL() = 0;
    virtual IPenTestDrawableGL* GetTestDrawableGL() = 0;
    virtual IPenWetDryable* GetWetDryable() = 0;
    virtual IPenMorphable* GetMorphable() = 0;
    // The render-thread queue the pen's drawables post to, or null. The
    // registry posts the unloading of the pen's library there, or, for
    // null, to the render thread's queue (m_renderThread) when there is one.
    virtual IGLMsgQueue* GetMsgQueue() = 0;
    // The arrays hold count entries each (pressures and timestamps may be
    // null); nothing is kept after the call.
    virtual RectF GetStrokeRect(const PointF* points, const float* pressures, const long* timestamps,
                                int count, float size, bool flag, const String* text) = 0;
    // The pool is not owned by the pen.
    virtual bool setPenDataManager(PenGLDataManager* manager) = 0;
};

}  // namespace Kelvo
