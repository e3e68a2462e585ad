// The library's dynamic symbol table is chosen, not accidental. Exported:
// what plug-ins, native callers and the loader need, in the declared forms,
// and nothing of the library's own internals. Imported from the sibling
// libraries: only what the platform contract names (SiblingImports.txt), and
// nothing of GL, which only the renderer and graphics libraries reach.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of nm output reduced to its type letter and its name.
struct Symbol {
    char type;
    std::string name;  // demangled, without a version suffix
};

// Runs the command through the shell and returns its standard output line by line; if the pipe
// cannot be opened the result is empty, which callers treat as an unreadable library. The pclose
// deleter closes the pipe on every return path.
std::vector<std::string> OutputLines(const std::string& command) {
    std::vector<std::string> lines;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return lines;
    char line[4096];
    // fgets reads at most 4095 characters, so a longer line arrives as several pieces, each kept
    // as its own entry.
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        // Dropping the newline keeps the regex's $ and the exact name comparisons from seeing it.
        if (!s.empty() && s.back() == '\n') s.pop_back();
        lines.push_back(s);
    }
    return lines;
}

// which: "--defined-only" or "--undefined-only".
std::vector<Symbol> DynamicSymbols(const std::string& library, const char* which) {
    std::vector<Symbol> symbols;
    // -D reads the dynamic table and -C demangles, so names compare against the C++ spellings used
    // in the tests.
    for (const std::string& line : OutputLines("nm -D -C " + std::string(which) + " '" + library + "'")) {
        // "<address> <type> <name>", or "<type> <name>" after blanks when undefined
        static const std::regex form(R"(^\s*(?:[0-9a-fA-F]+ )?(\S) (.+)$)");
        std::smatch m;
        // Lines of any other shape, such as blanks, are skipped.
        if (!std::regex_match(line, m, form)) continue;
        std::string name = m[2];
        const size_t version = name.find('@');
        if (version != std::string::npos) name.erase(version);
        symbols.push_back(Symbol{m[1].str()[0], name});
    }
    return symbols;
}

// Prefix match: an expected entry ending in "(" or "::" accepts any parameter list or any member.
// An empty table always gives false.
bool Has(const std::vector<Symbol>& symbols, const std::string& prefix) {
    for (const Symbol& s : symbols)
        if (s.name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// The static local runs nm once, on first use, and every later test shares the result.
const std::vector<Symbol>& PenCommonSymbols() {
    static const std::vector<Symbol> symbols = DynamicSymbols(KELVO_PENCOMMON_PATH, "--defined-only");
    return symbols;
}

// Same caching for the undefined, that is imported, symbols.
const std::vector<Symbol>& PenCommonImports() {
    static const std::vector<Symbol> symbols = DynamicSymbols(KELVO_PENCOMMON_PATH, "--undefined-only");
    return symbols;
}

TEST(ExportedSymbols, EntryPointsAndClassesForPlugins) {
    const auto& symbols = PenCommonSymbols();
    // Stopping here on an empty table avoids one misleading failure per expected name.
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
        // The registry's and the pen data list's name arguments in their
        // declared form: callers built against it pass a String*.
        "Kelvo::PenManagerST::GetPen(Kelvo::String*)",
        "Kelvo::PenManagerST::createPen(Kelvo::String*)",
        "Kelvo::PenManagerST::loadlibrary(Kelvo::String*)",
        "Kelvo::PenManagerST::RemovePen(Kelvo::IPen*)",
        "Kelvo::PenManagerST::unloadlibrary(void*)",
        "Kelvo::PenManagerST::IsLivePen(Kelvo::IPen const*)",
        "Kelvo::PenManager::Construct()",
        "Kelvo::PenManager::GetPenData(Kelvo::String*)",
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
    // The streamed name tells which expected entry is absent.
    for (const char* name : expected) EXPECT_TRUE(Has(symbols, name)) << name;
}

TEST(ExportedSymbols, NothingButTheToolkitsOwnNames) {
    // Allowed besides namespace Kelvo: the C entry points, the linker's own
    // markers, and weak instantiations of standard templates (the standard
    // library gives them default visibility; the loader merges them).
    const std::vector<std::string> cNames = {"JNI_OnLoad", "KelvoPenManager_OnLoad", "KelvoPen_OnLoad",
                                             "_init", "_fini", "__bss_start", "_edata", "_end"};
    for (const Symbol& s : PenCommonSymbols()) {
        // Found anywhere in the name, so "vtable for Kelvo::Pen" and templates with Kelvo
        // arguments count as the toolkit's own.
        bool ours = s.name.find("Kelvo::") != std::string::npos;
        bool cName = false;
        // Exact equality: only the listed C names pass, not names that merely begin with them.
        for (auto& c : cNames) cName = cName || s.name == c;
        // Only the uppercase weak letters and u count here; a standard name of any other type
        // fails the check.
        bool weak = s.type == 'W' || s.type == 'V' || s.type == 'u';
        // rfind(x, 0) == 0 is a starts-with test.
        bool standard = s.name.find("std::") != std::string::npos || s.name.find("__gnu_cxx::") != std::string::npos ||
                        s.name.rfind("operator new(", 0) == 0 || s.name.rfind("operator delete(", 0) == 0;
        bool weakStd = weak && standard;
        // Sanitizer builds add their instrumentation's own symbols.
        bool instrumentation = s.name.rfind("__odr_asan", 0) == 0 || s.name.rfind("__asan", 0) == 0 ||
                               s.name.rfind("__ubsan", 0) == 0 || s.name.rfind("__tsan", 0) == 0;
        // Each export must fall into at least one allowed class; the message carries the type
        // letter to show why it did not.
        EXPECT_TRUE(ours || cName || weakStd || instrumentation) << "unexpected export: " << s.type << " " << s.name;
    }
}

// The contract's symbols, read from SiblingImports.txt: "<symbol> -- <reason>".
std::set<std::string> ContractImports() {
    std::set<std::string> allowed;
    std::ifstream list(KELVO_SIBLING_IMPORTS_LIST);
    // With an unreadable file the set comes back empty, so every sibling import then fails in the
    // test that uses it.
    EXPECT_TRUE(list.good()) << "cannot read " << KELVO_SIBLING_IMPORTS_LIST;
    std::string line;
    int number = 0;
    while (std::getline(list, line)) {
        ++number;
        // Blank and comment lines are skipped but still counted, so the reported number is the
        // file's line number.
        if (line.empty() || line[0] == '#') continue;
        const size_t separator = line.find(" -- ");
        // "foo -- needed" gives the symbol "foo"; "foo -- " and " -- x" are rejected. The symbol
        // is everything before the separator, spaces included.
        const bool reasoned = separator != std::string::npos && separator > 0 &&
                              line.find_first_not_of(' ', separator + 4) != std::string::npos;
        EXPECT_TRUE(reasoned) << "SiblingImports.txt line " << number << " gives no reason: " << line;
        // A line without a reason is reported and left out of the allowed set.
        if (reasoned) allowed.insert(line.substr(0, separator));
    }
    return allowed;
}

// What the sibling files define for others to import (weak definitions are
// template instantiations anyone may carry).
std::set<std::string> SiblingDefinitions() {
    std::set<std::string> defined;
    std::stringstream paths(KELVO_SIBLING_LIBRARIES);
    std::string path;
    while (std::getline(paths, path, ':')) {
        const std::vector<Symbol> symbols = DynamicSymbols(path, "--defined-only");
        EXPECT_FALSE(symbols.empty()) << "could not read " << path;
        for (const Symbol& s : symbols) {
            // Excluding weak definitions keeps a template instantiation that both libraries carry
            // from counting as a sibling import.
            const bool weak = s.type == 'W' || s.type == 'w' || s.type == 'V' || s.type == 'v' || s.type == 'u';
            if (!weak) defined.insert(s.name);
        }
    }
    return defined;
}

TEST(ImportedSymbols, OnlyWhatTheSiblingsContractNames) {
    const std::set<std::string> allowed = ContractImports();
    const std::set<std::string> siblings = SiblingDefinitions();
    const auto& imports = PenCommonImports();
    // Proof that the table was read: the library cannot do without strings.
    ASSERT_TRUE(Has(imports, "Kelvo::String::Construct(char const*)")) << "could not read " << KELVO_PENCOMMON_PATH;
    for (const Symbol& s : imports) {
        // A Kelvo name counts as a sibling's even when no sibling defines it, so every such import
        // needs a contract entry.
        const bool sibling = siblings.count(s.name) > 0 || s.name.find("Kelvo::") != std::string::npos;
        EXPECT_TRUE(!sibling || allowed.count(s.name) > 0)
            << "imports a sibling symbol the platform contract does not name: " << s.name
            << " (tests/package/SiblingImports.txt lists what it names)";
    }
}

TEST(ImportedSymbols, NothingOfGL) {
    const auto& imports = PenCommonImports();
    ASSERT_FALSE(imports.empty()) << "could not read " << KELVO_PENCOMMON_PATH;
    // Matches glClear, eglGetDisplay and GL_ names; "glue" does not, since the prefix must be
    // followed by an uppercase letter or underscore.
    static const std::regex gl("^(gl|egl|GL|EGL)[A-Z_].*");
    for (const Symbol& s : imports) EXPECT_FALSE(std::regex_match(s.name, gl)) << "imports " << s.name;
    // From "(NEEDED) Shared library: [libGLESv2.so]" the group captures libGLESv2.so; any library
    // name beginning libGL or libEGL matches.
    static const std::regex needed(R"(\(NEEDED\).*\[(lib(GL|EGL)[^\]]*)\])");
    bool sawNeeded = false;
    for (const std::string& line : OutputLines("readelf -d '" + std::string(KELVO_PENCOMMON_PATH) + "'")) {
        std::smatch m;
        if (line.find("(NEEDED)") != std::string::npos) sawNeeded = true;
        // The message, and so m[1], is evaluated only when the search matched.
        EXPECT_FALSE(std::regex_search(line, m, needed)) << "links " << m[1];
    }
    EXPECT_TRUE(sawNeeded) << "could not read the dynamic section of " << KELVO_PENCOMMON_PATH;
}

}  // namespace
