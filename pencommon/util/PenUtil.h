// Small stateless helpers shared by the registry, the canvas pool and pen
// plug-ins: String to byte strings, the text of an address, rotation of a
// point, seeding rand(), and dp to pixels. [any thread]
#pragma once

#include <string>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"

namespace Kelvo {

class String;

class KELVO_EXPORT PenUtil {
public:
    // On success *out receives a new zero-terminated UTF-8 copy that the
    // caller frees with delete[], and the result is that of String::GetUTF8.
    // A null string or a failed allocation gives false and leaves *out as it
    // was; set it to null beforehand and test it afterwards.
    static bool ConvertStringToCharacter(const String* string, char** out);

    // The UTF-8 text followed by one NUL character ("abc" gives 4 bytes), or
    // empty for a string without text. The canvas pool's keys carry that NUL.
    static std::string ConvertString(const String* string);

    // The "%p" text of the address, in a buffer owned by the calling thread
    // and valid until its next call.
    static char* ConvertAddressToChar(const void* address);

    // point rotated by angle (radians) about centre, into *out.
    static void GetRotatedPenPoint(SmPoint point, SmPoint centre, double angle, Vector2<float>* out);

    static void SetSrand(unsigned int seed);

    // (float(dp) / 160) * density, in single precision.
    static float ConvertDpToPixel(int dp, float density);
};

}  // namespace Kelvo
