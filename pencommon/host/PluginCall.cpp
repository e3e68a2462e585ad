/*
 * Builds and writes the one-line report CallPlugin makes when plug-in code throws. Describe names
 * the plug-in, either through the registry for a pen or from the names given, and the current
 * exception's type is demangled. A std::exception adds its what(), and the joined line is
 * flattened and sent to the platform log and stderr. Each part goes into a fixed stack buffer, cut
 * to size by snprintf.
 */
#include "host/PluginCall.h"

#include <android/log.h>
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "platform/String.h"

namespace Kelvo {

namespace {

constexpr char kTag[] = "KelvoPlugin";
constexpr size_t kPluginTextSize = 1024;
constexpr size_t kTypeTextSize = 256;
constexpr size_t kWhatTextSize = 512;
// Room for the three parts plus 512 bytes for the fixed wording and the operation name.
constexpr size_t kLineSize = kPluginTextSize + kTypeTextSize + kWhatTextSize + 512;

// A String's text into text, "" when there is none.
void TextOf(const String* string, char* text, int size) {
    text[0] = '\0';
    if (string != nullptr) string->GetUTF8(text, size);
}

// The demangled type of the exception being handled.
void CurrentExceptionType(char* text, size_t size) {
    std::snprintf(text, size, "%s", "an exception of unknown type");
    const std::type_info* type = abi::__cxa_current_exception_type();
    // Null when no exception is being handled; the default text then stands.
    if (type == nullptr) return;
    int status = 0;
    // The demangled name is heap-allocated, or null on failure, in which case the mangled name is
    // used; freeing null does nothing.
    char* readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::snprintf(text, size, "%s", status == 0 && readable != nullptr ? readable : type->name());
    std::free(readable);
}

// One line, whatever the plug-in put in its texts.
void OnOneLine(char* text) {
    for (char* c = text; *c != '\0'; ++c)
        if (*c == '\n' || *c == '\r' || *c == '\t') *c = ' ';
}

}  // namespace

void DescribePlugin(const String* penName, const String* libraryName, char* text, size_t size) {
    if (size == 0) return;
    char library[128];
    char pen[256];
    TextOf(libraryName, library, sizeof library);
    TextOf(penName, pen, sizeof pen);
    // A missing library name shows as "?" in both the name and the file name.
    const char* name = library[0] ? library : "?";
    std::snprintf(text, size, "%s (libKelvo%s.so, pen %s)", name, name, pen[0] ? pen : "?");
}

void PluginOf::Describe(char* text, size_t size) const {
    if (size == 0) return;
    if (mPen == nullptr) {
        DescribePlugin(mPenName, mLibraryName, text, size);
        return;
    }
    // False means the pen is not live, so only its address can be given.
    if (!DescribeLivePen(mPen, text, size))
        std::snprintf(text, size, "of a pen the registry does not hold (%p)", static_cast<const void*>(mPen));
}

void ReportPluginException(const PluginOf& plugin, const char* operation) noexcept {
    char who[kPluginTextSize];
    plugin.Describe(who, sizeof who);
    char type[kTypeTextSize];
    CurrentExceptionType(type, sizeof type);
    char what[kWhatTextSize] = "";
    try {
        // Rethrowing the handled exception lets its type be tested for what(); catch (...) takes
        // every other type, so nothing leaves this noexcept function.
        throw;
    } catch (const std::exception& e) {
        const char* text = e.what();
        std::snprintf(what, sizeof what, ": \"%s\"", text != nullptr ? text : "");
    } catch (...) {
    }
    char line[kLineSize];
    std::snprintf(line, sizeof line,
                  "plug-in %s threw %s from %s%s; the call failed. No exception may leave a plug-in: "
                  "its author must catch it inside the plug-in",
                  who, type, operation != nullptr ? operation : "?", what);
    // Newlines or tabs from the plug-in's texts would otherwise split the log entry.
    OnOneLine(line);
    __android_log_print(ANDROID_LOG_ERROR, kTag, "%s", line);
    std::fprintf(stderr, "KelvoPenCommon: %s\n", line);
    std::fflush(stderr);
}

}  // namespace Kelvo
