// The instance-based face of the plug-in host for native callers.
//
// Keeps one PenData record per pen style handed out (at most one per name),
// gives every pen it creates its own canvas pool, and falls back to the
// InkPen record, then to the DefaultPen record (made once), when a style
// cannot be created.
// Also publishes the catalogue of pen names.
//
//   Kelvo::PenManager manager;
//   manager.Construct();
//   Kelvo::PenData* ink = manager.GetPenData(nullptr);  // the InkPen record
//
// [main thread]: one manager is used from one thread at a time. Records are
// owned by the manager (their pens through the registry); the destructor
// removes every pen and releases the pool on the render thread.
#pragma once

#include <vector>

#include "platform/KelvoExport.h"
#include "platform/String.h"

namespace Kelvo {

class IPen;
class PenGLDataManager;

struct KELVO_EXPORT PenData {
    String name;         // owned
    IPen* pen = nullptr;  // owned through the registry
    unsigned int color = 0;
};

class KELVO_EXPORT PenManager {
public:
    PenManager();
    ~PenManager();

    PenManager(const PenManager&) = delete;
    PenManager& operator=(const PenManager&) = delete;

    // Creates the list, the canvas pool and the registry context. A second
    // call fails with error code 4 and keeps the list.
    bool Construct();
    // The record for a style (null: InkPen), creating the pen when needed.
    // Null when not constructed, or when even the default pen cannot be made
    // (the list is then unchanged), or when the new pen throws as it is
    // given the pool (the pen is given back; the plug-in reported, PluginCall.h).
    // The name is only read.
    PenData* GetPenData(String* name);
    // Removes a record of this manager and its pen; a record the manager does
    // not hold is destroyed without touching its pen.
    void RemovePenData(PenData* record);
    bool GetPenAntiAliasEnabled();

    PenGLDataManager* GetPenDataManager() const { return mPenDataManager; }
    int GetPenDataCount() const { return mPenDataList ? static_cast<int>(mPenDataList->size()) : 0; }

    static const char* KELVO_AIRBRUSHPEN_NAME;
    static const char* KELVO_BEAUTIFY_NAME;
    static const char* KELVO_BEAUTIFY2_NAME;
    static const char* KELVO_BRUSH_NAME;
    static const char* KELVO_BRUSHPEN_NAME;
    static const char* KELVO_BLURPEN_NAME;
    static const char* KELVO_CHINESEBRUSH_NAME;
    static const char* KELVO_CRAYON_NAME;
    static const char* KELVO_CRAYON2_NAME;
    static const char* KELVO_DEFAULTPEN_NAME;
    static const char* KELVO_ERASER_NAME;
    static const char* KELVO_FOUNTAINPEN_NAME;
    static const char* KELVO_INKPEN_NAME;
    static const char* KELVO_INKPEN2_NAME;
    static const char* KELVO_MAGIC_NAME;
    static const char* KELVO_MARKER_NAME;
    static const char* KELVO_MARKER2_NAME;
    static const char* KELVO_MARKER3_NAME;
    static const char* KELVO_MARKER4_NAME;
    static const char* KELVO_MOSAIC_PEN_NAME;
    static const char* KELVO_VERANDEL_CALLIGRAPHY_NAME;
    static const char* KELVO_VERANDEL_FOUNTAIN_NAME;
    static const char* KELVO_OBLIQUEPEN_NAME;
    static const char* KELVO_OILBRUSH2_NAME;
    static const char* KELVO_OILBRUSH3_NAME;
    static const char* KELVO_PATTERNIMAGEPEN_NAME;
    static const char* KELVO_PENCIL_NAME;
    static const char* KELVO_PENCIL2_NAME;
    static const char* KELVO_PENCIL3_NAME;
    static const char* KELVO_SELECTPEN_NAME;
    static const char* KELVO_SMUDGE_NAME;
    static const char* KELVO_COLORED_PENCIL_NAME;
    static const char* KELVO_TRIANGLE_MOSAIC_PEN_NAME;
    static const char* KELVO_WATERCOLOR_BRUSH_NAME;
    static const char* KELVO_STRAIGHT_HIGHLIGHTER;
    static const char* KELVO_STRAIGHT_MARKER;

private:
    PenData* AddRecord(const String* name, IPen* pen);

    std::vector<PenData*>* mPenDataList;
    PenGLDataManager* mPenDataManager;
};

}  // namespace Kelvo
