// Bad input at the plug-in host's edges: names that must never make a pen,
// pointers the registry never handed out or already took back, and records a
// manager does not hold. Each case checks the documented outcome and then
// that the registry and the manager still make, count and remove pens as
// usual.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "base/BaseTestHooks.h"
#include "host/PenManager.h"
#include "host/PenManagerST.h"
#include "pen/IPen.h"
#include "platform/Error.h"
#include "platform/String.h"
#include "testing/LogCapture.h"

namespace Kelvo {
namespace {

using KelvoTesting::LogCapture;

const std::string kPrefix = "com.orvane.android.sdk.pen.pen.preload.";
const char kTag[] = "KelvoPenManagerST";

PenManagerST* Registry() { return PenManagerST::GetInstance(); }
int LivePens() { return Registry()->GetLivePenCount(); }

bool IsLoaded(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

std::unique_ptr<String> Text(const std::string& bytes) {
    auto name = std::make_unique<String>();
    EXPECT_TRUE(name->Construct(bytes.c_str()));
    return name;
}

IPen* NewInkPen() { return Registry()->GetPen(Text(PenManager::KELVO_INKPEN_NAME).get()); }

// What every case starts from: a live InkPen pen of the registry and a
// constructed manager holding one InkPen record. Whatever a case does, both
// must be as they were afterwards.
struct Host {
    IPen* livePen;
    PenManager& manager;
    PenData* record;
};

struct BadInputCase {
    const char* name;
    std::function<void(Host&)> run;  // the bad calls and their documented outcome
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

// A name that matches no row: never a pen from the registry (nor an error
// code), and from a manager the fallback record, never a record of its own
// under the bad name.
BadInputCase BadName(const char* caseName, std::function<std::unique_ptr<String>()> make) {
    return {caseName, [make](Host& host) {
                std::unique_ptr<String> name = make();
                Error::SetError(0);
                EXPECT_EQ(Registry()->GetPen(name.get()), nullptr);
                EXPECT_EQ(Error::GetError(), 0u);
                EXPECT_EQ(LivePens(), 2);

                // An empty list falls back to a DefaultPen record, made once.
                {
                    PenManager empty;
                    ASSERT_TRUE(empty.Construct());
                    PenData* fallback = empty.GetPenData(name.get());
                    ASSERT_NE(fallback, nullptr);
                    EXPECT_EQ(KelvoStandIn::Utf8Text(fallback->name), PenManager::KELVO_DEFAULTPEN_NAME);
                    EXPECT_EQ(empty.GetPenData(name.get()), fallback);
                    EXPECT_EQ(empty.GetPenDataCount(), 1);
                    EXPECT_EQ(LivePens(), 3);
                }
                // A list with an InkPen record hands out that record.
                EXPECT_EQ(host.manager.GetPenData(name.get()), host.record);
            }};
}

const BadInputCase kCases[] = {
    BadName("UnconstructedName", [] { return std::make_unique<String>(); }),
    BadName("EmptyName", [] { return Text(""); }),
    BadName("PrefixOnly", [] { return Text(kPrefix); }),
    BadName("SuffixOnly", [] { return Text("InkPen"); }),
    BadName("DiffersInCase", [] { return Text(kPrefix + "inkpen"); }),
    BadName("PrefixDiffersInCase", [] { return Text("COM.orvane.android.sdk.pen.pen.preload.InkPen"); }),
    BadName("TrailingBlank", [] { return Text(kPrefix + "InkPen "); }),
    BadName("LeadingBlank", [] { return Text(" " + kPrefix + "InkPen"); }),
    BadName("TrailingLineFeed", [] { return Text(kPrefix + "InkPen\n"); }),
    // Bytes that are no UTF-8: a lone continuation byte, a cut sequence.
    BadName("NotUtf8", [] { return Text(kPrefix + "Ink\x80\xffPen"); }),
    BadName("CutUtf8Sequence", [] { return Text(kPrefix + "InkPen\xc3"); }),
    // The name is matched against the table, never used as a file name.
    BadName("PathLikeName", [] { return Text(kPrefix + "../../lib/libKelvoInkPen.so"); }),
    BadName("LibraryFileName", [] { return Text("libKelvoInkPen.so"); }),
    BadName("VeryLong", [] { return Text(kPrefix + std::string(1 << 20, 'A')); }),
    BadName("ValidNameThenLongTail", [] { return Text(kPrefix + "InkPen" + std::string(1 << 16, 'x')); }),

    // Pointers and records the host did not hand out, or took back already,
    // where the headers promise that nothing is touched. A record already
    // destroyed by RemovePenData is a dangling pointer, the caller's fault,
    // and not tried.
    {"RemovePenTwice",
     [](Host&) {
         IPen* other = NewInkPen();
         ASSERT_NE(other, nullptr);
         Registry()->RemovePen(other);
         // The second removal finds nothing to close: a second dlclose would
         // drop the loader reference of a pen still alive.
         LogCapture logs;
         Registry()->RemovePen(other);
         EXPECT_FALSE(logs.Contains(4, kTag, "PenManagerST::RemovePen unload WITHOUT queue")) << logs.Dump();
         EXPECT_TRUE(logs.Contains(4, kTag, "PenManagerST::RemovePen size 2")) << logs.Dump();
     }},
    {"RemoveAddressInsideALivePen",
     [](Host& host) {
         // Only compared with the live pens, never dereferenced.
         Registry()->RemovePen(reinterpret_cast<IPen*>(reinterpret_cast<char*>(host.livePen) + 8));
     }},
    {"RemoveAddressOfARecord", [](Host& host) { Registry()->RemovePen(reinterpret_cast<IPen*>(host.record)); }},
    {"RemovePenDataNull", [](Host& host) { host.manager.RemovePenData(nullptr); }},
    {"RemovePenDataOfAnUnconstructedManager",
     [](Host& host) {
         PenManager unconstructed;
         auto* foreign = new PenData();
         foreign->pen = host.livePen;
         // Without a list the record is not touched either: it stays ours.
         unconstructed.RemovePenData(foreign);
         EXPECT_EQ(foreign->pen, host.livePen);
         delete foreign;
     }},
    {"GetPenDataOfAnUnconstructedManager",
     [](Host&) {
         PenManager unconstructed;
         auto ink = Text(PenManager::KELVO_INKPEN_NAME);
         EXPECT_EQ(unconstructed.GetPenData(ink.get()), nullptr);
         EXPECT_EQ(unconstructed.GetPenData(nullptr), nullptr);
         EXPECT_EQ(unconstructed.GetPenDataCount(), 0);
     }},
    {"ForeignRecordNamedLikeAHeldOne",
     [](Host& host) {
         // Found by address, not by name: the look-alike is destroyed, the
         // held record and its pen stay.
         auto* lookAlike = new PenData();
         ASSERT_TRUE(lookAlike->name.Construct(&host.record->name));
         lookAlike->pen = host.record->pen;
         host.manager.RemovePenData(lookAlike);
     }},
};

class HostBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(HostBadInput, GivesTheDocumentedResultAndLeavesTheHostUsable) {
    IPen* livePen = NewInkPen();
    ASSERT_NE(livePen, nullptr);
    PenManager manager;
    ASSERT_TRUE(manager.Construct());
    PenData* record = manager.GetPenData(nullptr);
    ASSERT_NE(record, nullptr);
    IPen* recordPen = record->pen;
    ASSERT_EQ(LivePens(), 2);

    Host host{livePen, manager, record};
    GetParam().run(host);

    EXPECT_EQ(LivePens(), 2);
    EXPECT_TRUE(Registry()->IsLivePen(livePen));
    EXPECT_TRUE(Registry()->IsLivePen(recordPen));
    EXPECT_TRUE(IsLoaded("libKelvoInkPen.so"));
    EXPECT_EQ(manager.GetPenDataCount(), 1);
    EXPECT_EQ(manager.GetPenData(nullptr), record);
    EXPECT_EQ(record->pen, recordPen);

    // Still usable: the owners remove their pens, only the last pen of the
    // library closes it, and a new pen can be made.
    manager.RemovePenData(record);
    EXPECT_EQ(manager.GetPenDataCount(), 0);
    EXPECT_FALSE(Registry()->IsLivePen(recordPen));
    EXPECT_TRUE(IsLoaded("libKelvoInkPen.so"));
    Registry()->RemovePen(livePen);
    EXPECT_EQ(LivePens(), 0);
    EXPECT_FALSE(IsLoaded("libKelvoInkPen.so"));
    IPen* again = NewInkPen();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LivePens(), 1);
    Registry()->RemovePen(again);
    EXPECT_EQ(LivePens(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostBadInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace Kelvo
