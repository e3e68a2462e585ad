#include "util/PenUtil.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/String.h"

namespace Kelvo {

bool PenUtil::ConvertStringToCharacter(const String* string, char** out) {
    if (string == nullptr || out == nullptr) return false;
    const int size = string->GetUTF8Size();
    char* buffer = new (std::nothrow) char[size > 0 ? size : 1];
    if (buffer == nullptr) return false;
    if (size <= 0) buffer[0] = '\0';
    *out = buffer;
    return string->GetUTF8(buffer, size);
}

std::string PenUtil::ConvertString(const String* string) {
    if (string == nullptr) return std::string();
    const int size = string->GetUTF8Size();
    if (size <= 0) return std::string();
    char* buffer = new (std::nothrow) char[size];
    if (buffer == nullptr) return std::string();
    buffer[0] = '\0';
    string->GetUTF8(buffer, size);
    // The string grows with the throwing allocator; running out of memory
    // gives the same empty result as a buffer that could not be made.
    const size_t length = std::strlen(buffer);
    std::string result;
    try {
        result.reserve(length + 1);
    } catch (const std::bad_alloc&) {
        delete[] buffer;
        return result;
    }
    result.append(buffer, length);
    result.push_back('\0');
    delete[] buffer;
    return result;
}

char* PenUtil::ConvertAddressToChar(const void* address) {
    // One buffer per thread keeps the text readable after the call without
    // handing the caller something to free. Formatted as a text stream
    // writes a pointer ("0x" and lowercase hex, a bare "0" for null), without
    // the stream's allocations.
    thread_local char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%#" PRIxPTR, reinterpret_cast<std::uintptr_t>(address));
    return text;
}

void PenUtil::GetRotatedPenPoint(SmPoint point, SmPoint centre, double angle, Vector2<float>* out) {
    if (out == nullptr) return;
    double s, c;
    sincos(angle, &s, &c);
    const double dx = static_cast<double>(point.x - centre.x);
    const double dy = static_cast<double>(point.y - centre.y);
    const float rx = static_cast<float>(c * dx - s * dy);
    const float ry = static_cast<float>(s * dx + c * dy);
    out->x = centre.x + rx;
    out->y = centre.y + ry;
}

void PenUtil::SetSrand(unsigned int seed) { std::srand(seed); }

float PenUtil::ConvertDpToPixel(int dp, float density) {
    return (static_cast<float>(dp) / 160.0f) * density;
}

}  // namespace Kelvo
