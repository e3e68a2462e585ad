#include "platform/String.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace Kelvo {

namespace {

// Length in bytes of the well-formed UTF-8 sequence at p (at most avail bytes
// readable), or 0 when the bytes there do not form one.
int SequenceLength(const unsigned char* p, int avail) {
    unsigned char b0 = p[0];
    if (b0 < 0x80) return 1;
    int length;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (avail < length) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (int k = 2; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
    }
    return length;
}

// A new zero-terminated buffer holding a then b; null when memory runs out or
// the total does not fit the int byte count.
char* Concatenate(const char* a, int aBytes, const char* b, int bBytes) {
    if (bBytes > INT_MAX - 1 - aBytes) return nullptr;
    char* text = new (std::nothrow) char[aBytes + bBytes + 1];
    if (text == nullptr) return nullptr;
    if (aBytes > 0) std::memcpy(text, a, aBytes);
    if (bBytes > 0) std::memcpy(text + aBytes, b, bBytes);
    text[aBytes + bBytes] = '\0';
    return text;
}

}  // namespace

String::String() : mText(nullptr), mByteCount(0) {}

String::~String() { delete[] mText; }

bool String::Construct() { return Construct(""); }

bool String::Construct(const char* utf8) {
    if (utf8 == nullptr) return false;
    size_t bytes = std::strlen(utf8);
    if (bytes > static_cast<size_t>(INT_MAX - 1)) return false;
    // The copy is made before the old text goes, so utf8 may point into it.
    char* text = Concatenate(utf8, static_cast<int>(bytes), nullptr, 0);
    if (text == nullptr) return false;
    delete[] mText;
    mText = text;
    mByteCount = static_cast<int>(bytes);
    return true;
}

bool String::Construct(const String& other) {
    if (other.mText == nullptr) return false;
    if (&other == this) return true;
    char* text = Concatenate(other.mText, other.mByteCount, nullptr, 0);
    if (text == nullptr) return false;
    delete[] mText;
    mText = text;
    mByteCount = other.mByteCount;
    return true;
}

bool String::Construct(const String* other) {
    if (other == nullptr) return false;
    return Construct(*other);
}

bool String::Append(const char* utf8) {
    if (utf8 == nullptr) return false;
    size_t bytes = std::strlen(utf8);
    if (bytes > static_cast<size_t>(INT_MAX - 1)) return false;
    char* text = Concatenate(mText, mByteCount, utf8, static_cast<int>(bytes));
    if (text == nullptr) return false;
    delete[] mText;
    mText = text;
    mByteCount += static_cast<int>(bytes);
    return true;
}

bool String::Append(const String& other) {
    if (other.mText == nullptr) return false;
    // Read other's size first: appending a string to itself doubles it.
    int otherBytes = other.mByteCount;
    char* text = Concatenate(mText, mByteCount, other.mText, otherBytes);
    if (text == nullptr) return false;
    delete[] mText;
    mText = text;
    mByteCount += otherBytes;
    return true;
}

bool String::Append(char c) {
    // A zero byte would end the text early and desynchronise mByteCount.
    if (c == '\0') return false;
    char one[2] = {c, '\0'};
    return Append(one);
}

bool String::Append(int value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return Append(digits);
}

void String::Clear() {
    if (mText == nullptr) {
        Construct();
        return;
    }
    // Keeping the buffer means clearing can never fail.
    mText[0] = '\0';
    mByteCount = 0;
}

int String::CompareTo(const String* other) const {
    bool mine = mText != nullptr;
    bool theirs = other != nullptr && other->mText != nullptr;
    if (!mine || !theirs) return static_cast<int>(mine) - static_cast<int>(theirs);
    int common = mByteCount < other->mByteCount ? mByteCount : other->mByteCount;
    int c = std::memcmp(mText, other->mText, common);
    if (c != 0) return c < 0 ? -1 : 1;
    if (mByteCount == other->mByteCount) return 0;
    return mByteCount < other->mByteCount ? -1 : 1;
}

int String::CompareTo(const String& other) const { return CompareTo(&other); }

int String::GetLength() const {
    if (mText == nullptr) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(mText);
    int count = 0;
    for (int i = 0; i < mByteCount; ++count) {
        int n = SequenceLength(p + i, mByteCount - i);
        // A byte that starts no well-formed sequence stands for one character,
        // so a damaged text still has a length close to what was meant.
        i += n > 0 ? n : 1;
    }
    return count;
}

int String::GetUTF8Size() const { return mText == nullptr ? 0 : mByteCount + 1; }

bool String::GetUTF8(char* buf, int size) const {
    if (buf == nullptr || size < 1) return false;
    int bytes = mText == nullptr ? 0 : mByteCount;
    if (bytes < size) {
        if (bytes > 0) std::memcpy(buf, mText, bytes);
        buf[bytes] = '\0';
        return true;
    }
    // Cut before the character that does not fit, not inside it, so that the
    // truncated text is still valid UTF-8.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(mText);
    int cut = 0;
    while (cut < bytes) {
        int n = SequenceLength(p + cut, bytes - cut);
        if (n == 0) n = 1;
        if (cut + n > size - 1) break;
        cut += n;
    }
    std::memcpy(buf, mText, cut);
    buf[cut] = '\0';
    return false;
}

bool String::Token(const char* delimiters, String* out) {
    if (out == nullptr || out == this) return false;
    if (mText == nullptr || mByteCount == 0) {
        out->Clear();
        return false;
    }
    int tokenBytes = mByteCount;
    if (delimiters != nullptr && delimiters[0] != '\0') {
        size_t span = std::strcspn(mText, delimiters);
        tokenBytes = static_cast<int>(span);
    }
    // The rest starts after the delimiter; with none found it is empty, which
    // is what ends a caller's "while not empty" loop.
    int restStart = tokenBytes < mByteCount ? tokenBytes + 1 : mByteCount;
    int restBytes = mByteCount - restStart;

    // Both buffers are made before anything changes, so running out of memory
    // leaves both strings as they were.
    char* token = Concatenate(mText, tokenBytes, nullptr, 0);
    if (token == nullptr) return false;
    char* rest = Concatenate(mText + restStart, restBytes, nullptr, 0);
    if (rest == nullptr) {
        delete[] token;
        return false;
    }
    delete[] out->mText;
    out->mText = token;
    out->mByteCount = tokenBytes;
    delete[] mText;
    mText = rest;
    mByteCount = restBytes;
    return true;
}

}  // namespace Kelvo
