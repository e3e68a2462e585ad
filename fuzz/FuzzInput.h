// Reads typed values off the front of a fuzzer's input. Past the end every
// read answers zero, so a target decodes any input, however short, into a
// complete (if dull) case instead of rejecting it.
//
//   Kelvo::Fuzz::FuzzInput in(data, size);
//   int action = in.Int32();
//   float x = in.Float();   // any bit pattern: NaN, infinities, denormals
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Kelvo {
namespace Fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool Empty() const { return mSize == 0; }
    size_t Remaining() const { return mSize; }

    uint8_t Byte() {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    bool Bool() { return (Byte() & 1) != 0; }
    int32_t Int32() {
        int32_t v = 0;
        Take(&v, sizeof v);
        return v;
    }
    int64_t Int64() {
        int64_t v = 0;
        Take(&v, sizeof v);
        return v;
    }
    float Float() {
        float v = 0;
        Take(&v, sizeof v);
        return v;
    }
    double Double() {
        double v = 0;
        Take(&v, sizeof v);
        return v;
    }
    // A value in [0, bound): bounds sizes so a case stays small in memory.
    uint32_t Below(uint32_t bound) {
        uint32_t v = 0;
        Take(&v, sizeof v);
        return bound == 0 ? 0 : v % bound;
    }
    // Up to maxBytes raw bytes (a length byte first); may hold zeros and
    // invalid UTF-8.
    std::string Bytes(size_t maxBytes) {
        size_t n = Byte();
        if (n > maxBytes) n = maxBytes;
        if (n > mSize) n = mSize;
        std::string out(reinterpret_cast<const char*>(mData), n);
        mData += n;
        mSize -= n;
        return out;
    }
    // Everything left.
    std::string Rest() {
        std::string out(reinterpret_cast<const char*>(mData), mSize);
        mData += mSize;
        mSize = 0;
        return out;
    }

private:
    void Take(void* out, size_t n) {
        size_t k = n < mSize ? n : mSize;
        std::memcpy(out, mData, k);
        mData += k;
        mSize -= k;
    }

    const uint8_t* mData;
    size_t mSize;
};

}  // namespace Fuzz
}  // namespace Kelvo
