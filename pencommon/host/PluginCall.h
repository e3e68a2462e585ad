// Calls into plug-in code that no exception gets past.
//
// A plug-in's code (its createPenInst, its pen, the pen's drawables) must let
// no exception out: one that did would cross this library's interfaces and
// end the process ("terminate called after throwing ..."). So the library
// makes every call into plug-in code, in the registry and in the Java bridge,
// through CallPlugin, which runs the call and, when it throws, reports it and
// answers the call's failure value instead:
//
//   bool drawn = Kelvo::CallPlugin(Kelvo::PluginOf(pen), "IPenStrokeDrawable::Draw", false,
//                                  [&] { return stroke->Draw(&event, &update); });
//
//   Kelvo::IPenMorphable* morphable = nullptr;
//   if (!Kelvo::CallPlugin(Kelvo::PluginOf(pen), "IPen::GetMorphable",
//                          [&] { morphable = pen->GetMorphable(); }))
//       return false;  // it threw
//
// The report is one line, at error level on the platform log (tag
// "KelvoPlugin") and on stderr, so that it is seen on a terminal too:
//
//   plug-in InkPen2 (libKelvoInkPen2.so, pen com.orvane.android.sdk.pen.pen.preload.InkPen2)
//   threw std::runtime_error from IPenStrokeDrawable::Draw: "out of ink"; the call failed. [...]
//
// naming the plug-in (its library name, its file, the pen name it was made
// for), the operation, the exception's type and, for a std::exception, its
// what(), and telling the plug-in's author to catch it inside the plug-in.
// Every exception is caught, whatever its type.
//
// Internal to the library (not exported). [any thread]
#pragma once

#include <cstddef>
#include <utility>

namespace Kelvo {

class IPen;
class String;

// The plug-in a guarded call goes into, as its failure report names it.
class PluginOf {
public:
    // A pen the registry made: its plug-in is looked up in the registry (under
    // the registry's lock) only when a report is due, so naming it costs
    // nothing on the way in.
    explicit PluginOf(const IPen* pen) : mPen(pen) {}
    // A plug-in named outright, for the registry's own calls, which hold its
    // lock. The strings are only read, while the report is written.
    PluginOf(const String* penName, const String* libraryName) : mPenName(penName), mLibraryName(libraryName) {}

    // "<library name> (<file>, pen <pen name>)" into text, cut to size.
    void Describe(char* text, size_t size) const;

private:
    const IPen* mPen = nullptr;
    const String* mPenName = nullptr;
    const String* mLibraryName = nullptr;
};

// The description PluginOf gives of a plug-in: its library name, its file
// ("libKelvo" + library name + ".so") and the pen name it was made for;
// either may be null.
void DescribePlugin(const String* penName, const String* libraryName, char* text, size_t size);

// DescribePlugin of the plug-in a live pen was made from, under the
// registry's lock; false, text untouched, for a pen that is not live.
// (Defined by the registry, PenManagerST.cpp.)
bool DescribeLivePen(const IPen* pen, char* text, size_t size);

// Reports the exception being handled as thrown by plugin's code from
// operation. Call it only inside a catch handler.
void ReportPluginException(const PluginOf& plugin, const char* operation) noexcept;

// call(), or failure when it throws (reported).
template <class Result, class Call>
Result CallPlugin(const PluginOf& plugin, const char* operation, Result failure, Call&& call) noexcept {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        ReportPluginException(plugin, operation);
    }
    return failure;
}

// call() for an operation without a result: true when it returned, false when
// it threw (reported).
template <class Call>
bool CallPlugin(const PluginOf& plugin, const char* operation, Call&& call) noexcept {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        ReportPluginException(plugin, operation);
    }
    return false;
}

}  // namespace Kelvo
