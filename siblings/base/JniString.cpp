/*
 * Converts text between Java strings (UTF-16) and the native String (zero-terminated UTF-8) with
 * hand-written codecs. JNI_String::Construct reads the Java characters, encodes them and hands the
 * result to String::Construct; ConvertToJString does the reverse through NewString. Both report
 * failure rather than produce text with a NUL, an unpaired surrogate or malformed UTF-8. Memory
 * failures in the containers are caught and also reported as failure.
 */
#include <new>
#include <string>
#include <vector>

#include "JniReferences.h"
#include "platform/Jni.h"

namespace Kelvo {

namespace {

// Standard UTF-8 of UTF-16 text; false for an unpaired surrogate or a NUL,
// which a zero-terminated String cannot hold.
bool Utf16ToUtf8(const jchar* text, jsize length, std::string* out) {
    for (jsize i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c == 0) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // A high surrogate joins with its low partner into one code point: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two bytes cover values up to 0x7FF: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is
            // C3 A9.
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// UTF-16 of zero-terminated UTF-8; false for malformed, overlong or
// surrogate-coding sequences.
bool Utf8ToUtf16(const unsigned char* text, std::vector<jchar>* out) {
    while (*text != 0) {
        uint32_t c = *text++;
        int extra;
        uint32_t minimum;
        if (c < 0x80) {
            extra = 0, minimum = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, c &= 0x07;
        } else {
            return false;
        }
        for (int k = 0; k < extra; ++k) {
            if ((*text & 0xC0) != 0x80) return false;  // also stops at the closing zero
            c = (c << 6) | (*text++ & 0x3F);
        }
        // Overlong forms fail the minimum test: C0 80 decodes to 0, below 0x80. Values past
        // 0x10FFFF and encoded surrogates fail too.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            // A code point above 0xFFFF splits into a surrogate pair: 0x1F600 leaves 0xF600,
            // giving D83D and DE00.
            c -= 0x10000;
            out->push_back(static_cast<jchar>(0xD800 + (c >> 10)));
            out->push_back(static_cast<jchar>(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back(static_cast<jchar>(c));
        }
    }
    return true;
}

}  // namespace

JNI_String::JNI_String(JNIEnv* env) : mEnv(env) {}

bool JNI_String::Construct(jstring text) {
    if (mEnv == nullptr || text == nullptr) return false;
    const jsize length = mEnv->GetStringLength(text);
    const jchar* chars = mEnv->GetStringChars(text, nullptr);
    if (JniReferences::Raised(mEnv) || chars == nullptr) return false;
    std::string utf8;
    bool converted = false;
    try {
        converted = Utf16ToUtf8(chars, length, &utf8);
    } catch (const std::bad_alloc&) {
        converted = false;
    }
    // Once GetStringChars has succeeded, the characters are released on every path, including a
    // failed conversion.
    mEnv->ReleaseStringChars(text, chars);
    return converted && String::Construct(utf8.c_str());
}

jstring JNI_String::ConvertToJString(JNIEnv* env, const String* text) {
    // An empty native string gives null, not an empty Java string.
    if (env == nullptr || text == nullptr || text->GetUTF8Size() == 0) return nullptr;
    std::vector<jchar> utf16;
    try {
        std::string utf8(static_cast<size_t>(text->GetUTF8Size()), '\0');
        text->GetUTF8(&utf8[0], static_cast<int>(utf8.size()));
        // Decoding stops at the first zero byte, and c_str() ends in one, so it never runs past
        // the buffer.
        if (!Utf8ToUtf16(reinterpret_cast<const unsigned char*>(utf8.c_str()), &utf16)) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    static const jchar kEmpty = 0;  // the checker wants a buffer even for ""
    jstring result = env->NewString(utf16.empty() ? &kEmpty : utf16.data(), static_cast<jsize>(utf16.size()));
    if (JniReferences::Raised(env)) return nullptr;
    return result;
}

}  // namespace Kelvo
