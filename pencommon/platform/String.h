// The toolkit's text type, from the base library.
//
// Built in two phases: String() is an empty shell (no text at all, UTF-8 size
// 0) until one of the Construct overloads succeeds; a constructed empty string
// has UTF-8 size 1 (the closing zero). Text is UTF-8 throughout; GetLength()
// counts Unicode code points. A String owns its text. Not locked: one thread
// uses one string at a time.  [any thread]
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT String {
public:
    String();
    virtual ~String();

    String(const String&) = delete;
    String& operator=(const String&) = delete;

    // Empty text. False only when memory runs out.
    bool Construct();
    // Copy of zero-terminated UTF-8 text; null gives false and keeps the shell.
    bool Construct(const char* utf8);
    // Copy of another string (an unconstructed one gives false).
    bool Construct(const String& other);
    bool Construct(const String* other);

    // Appending to a shell constructs it first.
    bool Append(const char* utf8);
    bool Append(const String& other);
    bool Append(char c);
    bool Append(int value);  // decimal

    // Back to the empty (constructed) text.
    void Clear();

    // 0 when both texts are equal (byte-wise), otherwise the sign of the first
    // difference; a null or unconstructed side orders before any text.
    int CompareTo(const String* other) const;
    int CompareTo(const String& other) const;

    // Number of code points.
    int GetLength() const;
    // Bytes of the UTF-8 form including the closing zero; 0 for a shell.
    int GetUTF8Size() const;
    // Writes the zero-terminated UTF-8 form into buf (at most size bytes, always
    // terminated when size >= 1). True when the whole text fitted.
    bool GetUTF8(char* buf, int size) const;

    // Moves the text before the first of the delimiter characters into out
    // (replacing what out held) and drops it and that delimiter from the front;
    // with no delimiter left, all of the text moves. False when this string is
    // empty (out is then emptied) or out is null.
    bool Token(const char* delimiters, String* out);

private:
    char* mText;    // owned, zero-terminated; null for a shell
    int mByteCount; // bytes without the closing zero
};

}  // namespace Kelvo
