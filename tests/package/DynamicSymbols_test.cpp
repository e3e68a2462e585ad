// The library's dynamic symbol table is chosen, not accidental: what plug-ins
// and the loader need is there, and nothing of the library's own internals.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Symbol {
    char type;
    std::string name;  // demangled
};

std::vector<Symbol> DynamicSymbols(const std::string& library) {
    std::vector<Symbol> symbols;
    std::string command = "nm -D --defined-only -C '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // "<address> <type> <name>"
        size_t first = s.find(' ');
        if (first == std::string::npos || first + 3 > s.size()) continue;
        symbols.push_back(Symbol{s[first + 1], s.substr(first + 3)});
    }
    return symbols;
}

bool Has(const std::vector<Symbol>& symbols, const std::string& prefix) {
    for (const Symbol& s : symbols)
        if (s.name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

const std::vector<Symbol>& PenCommonSymbols() {
    static const std::vector<Symbol> symbols = DynamicSymbols(KELVO_PENCOMMON_PATH);
    return symbols;
}

TEST(ExportedSymbols, EntryPointsAndClassesForPlugins) {
    const auto& symbols = PenCommonSymbols();
    ASSERT_FALSE(symbols.empty()) << "could not read " << KELVO_PENCOMMON_PATH;
    const char* expected[] = {
        "Kelvo::Pen::Pen()",
        "Kelvo::Pen::~Pen()",
        "Kelvo::Pen::SetAdvancedSetting(Kelvo::String const*)",
        "Kelvo::Pen::GetStrokeRect(",
        "Kelvo::Pen::setPenDataManager(Kelvo::PenGLDataManager*)",
        "vtable for Kelvo::Pen",
        "typeinfo for Kelvo::Pen",
        "JNI_OnLoad",
        "KelvoPenManager_OnLoad",
        "KelvoPen_OnLoad",
        "Kelvo::mPenCount",
        "Kelvo::mPenDataManager",
        "Kelvo::createRT()",
        "Kelvo::m_renderThread",
        "Kelvo::PenManagerST::GetInstance()",
        "Kelvo::PenManagerST::GetPen(Kelvo::String const*)",
        "Kelvo::PenManagerST::RemovePen(Kelvo::IPen*)",
        "Kelvo::PenManagerST::unloadlibrary(void*)",
        "Kelvo::PenManagerST::IsLivePen(Kelvo::IPen const*)",
        "Kelvo::PenManager::Construct()",
        "Kelvo::PenManager::GetPenData(Kelvo::String const*)",
        "Kelvo::PenManager::KELVO_INKPEN_NAME",
        "Kelvo::PenManager::KELVO_STRAIGHT_MARKER",
        "Kelvo::PenManager::KELVO_BEAUTIFY2_NAME",
        "Kelvo::PenGLDataManager::GetPenCanvas(",
        "Kelvo::PenGLDataManager::Release()",
        "vtable for Kelvo::PenGLDataManager",
        "Kelvo::PenUtil::ConvertString",
        "Kelvo::PenUtil::ConvertStringToCharacter(",
        "Kelvo::StraightStroke::Builder()",
        "Kelvo::StraightStroke::CreateStroke()",
        "Kelvo::StraightStroke::getAngleByTwoPoints(Kelvo::SmPoint, Kelvo::SmPoint)",
        "Kelvo::StraightStrokeBuilder::StartPosition(float, float)",
        "Kelvo::StraightStrokeBuilder::Pen(Kelvo::PenData*)",
        "Kelvo::StraightStrokeBuilder::CreateStroke()",
        "Kelvo::PenStrokeDataManager::GetInstance()",
        "Kelvo::PenStrokeDataManager::mInstance",
        "Kelvo::PenStrokeDataManager::~PenStrokeDataManager()",
        "Kelvo::PenStrokeData::PenStrokeData(int)",
        "Kelvo::PenStrokeData::GetPointData()",
        "Kelvo::PenStrokeData::SetPointData(Kelvo::PenStrokePointData*)",
        "vtable for Kelvo::PenStrokeData",
        "Kelvo::PenStrokePointData::PenStrokePointData()",
        "Kelvo::PenStrokePointData::hasSameInverseScale(Kelvo::Vector2<float>)",
        "vtable for Kelvo::PenStrokePointData",
        "Kelvo::Matrix3<float>::",
        "Kelvo::Matrix4<float>::",
        "Kelvo::PenKalmanFilter::PenKalmanFilter()",
        "Kelvo::PenKalmanFilter::~PenKalmanFilter()",
        "Kelvo::PenKalmanFilter::getFilteredValue(",
        "Kelvo::PenKalmanFilter::transformPenEvent(Kelvo::MotionEvent*)",
        "Kelvo::createTransformedPenEvent(Kelvo::MotionEvent*, ",
        "Kelvo::PointBeautifier::PointBeautifier()",
        "Kelvo::PointBeautifier::~PointBeautifier()",
        "Kelvo::PointBeautifier::SetFilterEnabled(bool)",
        "Kelvo::PointBeautifier::OnTouch(Kelvo::MotionEvent&)",
        "Kelvo::PointBeautifier::GetResult()",
        "Kelvo::PointBeautifier::ApplyFilter(Kelvo::MotionEvent*)",
        "Kelvo::PointBeautifier::addRealPenEvent(Kelvo::MotionEvent*, int)",
        "Kelvo::PointBeautifier::doPredict()",
        "Kelvo::PointBeautifier::getPredictedPenEvent()",
        "Kelvo::PointBeautifier::initNewPenEvent(int, Kelvo::PointBeautifier::HistoricalEvent const&)",
    };
    for (const char* name : expected) EXPECT_TRUE(Has(symbols, name)) << name;
}

TEST(ExportedSymbols, NothingButTheToolkitsOwnNames) {
    // Allowed besides namespace Kelvo: the C entry points, the linker's own
    // markers, and weak instantiations of standard templates (the standard
    // library gives them default visibility; the loader merges them).
    const std::vector<std::string> cNames = {"JNI_OnLoad", "KelvoPenManager_OnLoad", "KelvoPen_OnLoad",
                                             "_init", "_fini", "__bss_start", "_edata", "_end"};
    for (const Symbol& s : PenCommonSymbols()) {
        bool ours = s.name.find("Kelvo::") != std::string::npos;
        bool cName = false;
        for (auto& c : cNames) cName = cName || s.name == c;
        bool weak = s.type == 'W' || s.type == 'V' || s.type == 'u';
        bool standard = s.name.find("std::") != std::string::npos || s.name.find("__gnu_cxx::") != std::string::npos ||
                        s.name.rfind("operator new(", 0) == 0 || s.name.rfind("operator delete(", 0) == 0;
        bool weakStd = weak && standard;
        // Sanitizer builds add their instrumentation's own symbols.
        bool instrumentation = s.name.rfind("__odr_asan", 0) == 0 || s.name.rfind("__asan", 0) == 0 ||
                               s.name.rfind("__ubsan", 0) == 0 || s.name.rfind("__tsan", 0) == 0;
        EXPECT_TRUE(ours || cName || weakStd || instrumentation) << "unexpected export: " << s.type << " " << s.name;
    }
}

}  // namespace
