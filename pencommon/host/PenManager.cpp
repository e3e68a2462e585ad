/*
 * Keeps one instance's list of PenData records, each pairing a style name with a pen taken from
 * the process-wide PenManagerST registry. GetPenData first looks for a record by name and
 * otherwise asks the registry for a new pen. Failing that, it falls back to the InkPen record,
 * then to a DefaultPen record. AddRecord is the only place records are made: it names the record,
 * appends it, then gives the pen this manager's PenGLDataManager, and undoes every step on
 * failure. Construct must succeed before GetPenData can return anything. The destructor and
 * RemovePenData hand pens back to the registry before deleting their records.
 */
#include "host/PenManager.h"

#include <android/log.h>

#include <algorithm>
#include <new>

#include "canvas/PenGLDataManager.h"
#include "host/PenManagerST.h"
#include "host/PluginCall.h"
#include "pen/IPen.h"
#include "platform/Error.h"

namespace Kelvo {

// Pastes a literal suffix onto the shared prefix at compile time, so each name below is a single
// string literal; the macro is undefined once the tables are built.
#define KELVO_PEN_NAME(suffix) "com.orvane.android.sdk.pen.pen.preload." suffix

const char* PenManager::KELVO_AIRBRUSHPEN_NAME = KELVO_PEN_NAME("AirBrushPen");
const char* PenManager::KELVO_BEAUTIFY_NAME = KELVO_PEN_NAME("Beautify");
const char* PenManager::KELVO_BEAUTIFY2_NAME = KELVO_PEN_NAME("Beautify2");
const char* PenManager::KELVO_BRUSH_NAME = KELVO_PEN_NAME("Brush");
const char* PenManager::KELVO_BRUSHPEN_NAME = KELVO_PEN_NAME("BrushPen");
const char* PenManager::KELVO_BLURPEN_NAME = KELVO_PEN_NAME("BlurPen");
const char* PenManager::KELVO_CHINESEBRUSH_NAME = KELVO_PEN_NAME("ChineseBrush");
const char* PenManager::KELVO_CRAYON_NAME = KELVO_PEN_NAME("Crayon");
const char* PenManager::KELVO_CRAYON2_NAME = KELVO_PEN_NAME("Crayon2");
const char* PenManager::KELVO_DEFAULTPEN_NAME = KELVO_PEN_NAME("DefaultPen");
const char* PenManager::KELVO_ERASER_NAME = KELVO_PEN_NAME("Eraser");
const char* PenManager::KELVO_FOUNTAINPEN_NAME = KELVO_PEN_NAME("FountainPen");
const char* PenManager::KELVO_INKPEN_NAME = KELVO_PEN_NAME("InkPen");
const char* PenManager::KELVO_INKPEN2_NAME = KELVO_PEN_NAME("InkPen2");
const char* PenManager::KELVO_MAGIC_NAME = KELVO_PEN_NAME("MagicPen");
const char* PenManager::KELVO_MARKER_NAME = KELVO_PEN_NAME("Marker");
const char* PenManager::KELVO_MARKER2_NAME = KELVO_PEN_NAME("Marker2");
const char* PenManager::KELVO_MARKER3_NAME = KELVO_PEN_NAME("Marker3");
const char* PenManager::KELVO_MARKER4_NAME = KELVO_PEN_NAME("Marker4");
const char* PenManager::KELVO_MOSAIC_PEN_NAME = KELVO_PEN_NAME("MosaicPen");
const char* PenManager::KELVO_VERANDEL_CALLIGRAPHY_NAME = KELVO_PEN_NAME("VerandelCalligraphyPen");
const char* PenManager::KELVO_VERANDEL_FOUNTAIN_NAME = KELVO_PEN_NAME("VerandelFountainPen");
const char* PenManager::KELVO_OBLIQUEPEN_NAME = KELVO_PEN_NAME("ObliquePen");
const char* PenManager::KELVO_OILBRUSH2_NAME = KELVO_PEN_NAME("OilBrush2");
const char* PenManager::KELVO_OILBRUSH3_NAME = KELVO_PEN_NAME("OilBrush3");
const char* PenManager::KELVO_PATTERNIMAGEPEN_NAME = KELVO_PEN_NAME("PatternImagePen");
const char* PenManager::KELVO_PENCIL_NAME = KELVO_PEN_NAME("Pencil");
const char* PenManager::KELVO_PENCIL2_NAME = KELVO_PEN_NAME("Pencil2");
const char* PenManager::KELVO_PENCIL3_NAME = KELVO_PEN_NAME("Pencil3");
const char* PenManager::KELVO_SELECTPEN_NAME = KELVO_PEN_NAME("SelectPen");
const char* PenManager::KELVO_SMUDGE_NAME = KELVO_PEN_NAME("Smudge");
const char* PenManager::KELVO_COLORED_PENCIL_NAME = KELVO_PEN_NAME("ColoredPencil");
const char* PenManager::KELVO_TRIANGLE_MOSAIC_PEN_NAME = KELVO_PEN_NAME("TriangleMosaicPen");
const char* PenManager::KELVO_WATERCOLOR_BRUSH_NAME = KELVO_PEN_NAME("WaterColorBrush");
const char* PenManager::KELVO_STRAIGHT_HIGHLIGHTER = KELVO_PEN_NAME("StraightHighlighter");
const char* PenManager::KELVO_STRAIGHT_MARKER = KELVO_PEN_NAME("StraightMarker");

namespace {
// GetPenData builds its fallback Strings from these arrays, which hold the same text as
// KELVO_INKPEN_NAME and KELVO_DEFAULTPEN_NAME.
const char kInkPenName[] = KELVO_PEN_NAME("InkPen");
const char kDefaultPenName[] = KELVO_PEN_NAME("DefaultPen");
}  // namespace

#undef KELVO_PEN_NAME

PenManager::PenManager() : mPenDataList(nullptr), mPenDataManager(nullptr) {}

PenManager::~PenManager() {
    // A null list means Construct never got past its first allocation, so no pool or record exists
    // to release either.
    if (mPenDataList == nullptr) return;
    for (PenData* record : *mPenDataList) {
        PenManagerST::GetInstance()->RemovePen(record->pen);
        delete record;
    }
    mPenDataList->clear();
    // Runs only after every pen holding the pool has gone back to the registry.
    if (mPenDataManager != nullptr) mPenDataManager->Release();
    delete mPenDataList;
}

bool PenManager::Construct() {
    // A second call leaves the existing list and its records untouched.
    if (mPenDataList != nullptr) {
        Error::SetError(4);
        return false;
    }
    mPenDataList = new (std::nothrow) std::vector<PenData*>();
    if (mPenDataList == nullptr) return false;
    mPenDataManager = new (std::nothrow) PenGLDataManager();
    // The registry's Construct returns true at once when its context already exists, so several
    // managers share one registry.
    PenManagerST::GetInstance()->Construct();
    return true;
}

// Callers check that the list exists. The record is appended before the pen gets the pool, so on
// failure pop_back removes exactly this record.
PenData* PenManager::AddRecord(const String* name, IPen* pen) {
    PenData* record = new (std::nothrow) PenData();
    // Both a failed allocation and a failed name copy leave listed false, and the pen goes back to
    // the registry.
    bool named = record != nullptr && record->name.Construct(name);
    bool listed = false;
    if (named) {
        try {
            mPenDataList->push_back(record);
            listed = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!listed) {
        // The pen has no record to live in: give it back instead of losing it.
        delete record;
        PenManagerST::GetInstance()->RemovePen(pen);
        return nullptr;
    }
    // A pen that throws while it is being set up is given back, as one
    // without a record is.
    if (!CallPlugin(PluginOf(pen), "IPen::setPenDataManager", [&] { pen->setPenDataManager(mPenDataManager); })) {
        mPenDataList->pop_back();
        delete record;
        PenManagerST::GetInstance()->RemovePen(pen);
        return nullptr;
    }
    // The pen is attached only after every step has succeeded, so a record deleted on a failure
    // path never referred to it.
    record->pen = pen;
    return record;
}

// Lookup order, for example with name "X": a record named X; else a new pen X from the registry;
// else the InkPen record; else the DefaultPen record; else a newly made DefaultPen.
PenData* PenManager::GetPenData(String* name) {
    if (mPenDataList == nullptr) return nullptr;
    String inkPen;
    inkPen.Construct(kInkPenName);
    if (name == nullptr) name = &inkPen;

    for (PenData* record : *mPenDataList)
        if (record->name.CompareTo(name) == 0) return record;

    // If AddRecord fails here, its null is returned as is, with no fallback to InkPen or
    // DefaultPen.
    if (IPen* pen = PenManagerST::GetInstance()->GetPen(name)) return AddRecord(name, pen);

    for (PenData* record : *mPenDataList)
        if (record->name.CompareTo(&inkPen) == 0) return record;

    String defaultPen;
    defaultPen.Construct(kDefaultPenName);
    // One record per name holds for the default pen too: a caller asking
    // again for an unknown style gets the same record, not one more pen.
    for (PenData* record : *mPenDataList)
        if (record->name.CompareTo(&defaultPen) == 0) return record;
    IPen* pen = PenManagerST::GetInstance()->GetPen(&defaultPen);
    if (pen == nullptr) return nullptr;  // nothing to hand out; the list stays as it was
    PenData* record = AddRecord(&defaultPen, pen);
    if (record != nullptr)
        __android_log_print(ANDROID_LOG_INFO, "PenManager", "PenManager default pen is added. handle = %p",
                            static_cast<void*>(pen));
    return record;
}

// A record that is not in the list is still deleted, but its pen is left alone. A listed record's
// pen is cleared after removal, so the record never points at a destroyed pen.
void PenManager::RemovePenData(PenData* record) {
    if (mPenDataList == nullptr) return;
    auto found = std::find(mPenDataList->begin(), mPenDataList->end(), record);
    if (found != mPenDataList->end()) {
        PenManagerST::GetInstance()->RemovePen(record->pen);
        record->pen = nullptr;
        mPenDataList->erase(found);
    }
    delete record;
}

// Returns false when the registry has no context yet.
bool PenManager::GetPenAntiAliasEnabled() { return PenManagerST::GetInstance()->GetPenAntiAliasEnabled(); }

}  // namespace Kelvo
