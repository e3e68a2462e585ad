// An Eraser plug-in that exists only in an application's own library folder
// (/data/data/<package>/lib/), never beside libKelvoPenCommon.so, so that the
// registry can reach it only through its level-23 retry.
#include <new>

#include "KelvoPenCommon.h"

namespace {

class AppFolderEraser : public Kelvo::Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 23.0f; }
    bool GetPenAttribute(PenAttribute) override { return false; }
    Kelvo::IGLMsgQueue* GetMsgQueue() override { return nullptr; }
};

}  // namespace

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() { return new (std::nothrow) AppFolderEraser(); }
