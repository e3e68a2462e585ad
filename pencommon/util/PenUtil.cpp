#include "util/PenUtil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>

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
    std::string result;
    if (string == nullptr) return result;
    const int size = string->GetUTF8Size();
    if (size <= 0) return result;
    char* buffer = new (std::nothrow) char[size];
    if (buffer == nullptr) return result;
    buffer[0] = '\0';
    string->GetUTF8(buffer, size);
    result.append(buffer, std::strlen(buffer));
    result.push_back('\0');
    delete[] buffer;
    return result;
}

char* PenUtil::ConvertAddressToChar(const void* address) {
    // One buffer per thread keeps the text readable after the call without
    // handing the caller something to free.
    thread_local std::string text;
    std::ostringstream stream;
    stream << address;
    text = stream.str();
    return &text[0];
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
