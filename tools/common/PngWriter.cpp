/*
 * Turns a buffer of 32-bit pixels into a complete PNG byte stream in memory and then writes it to
 * a file in one call. Each scanline gets filter type 0, and its pixels are reordered into R, G, B,
 * A bytes. The raw data is wrapped in a zlib stream of uncompressed deflate blocks followed by an
 * Adler-32 trailer. The result is framed as IHDR, IDAT and IEND chunks, each of which the helpers
 * close with a CRC-32.
 */
#include "PngWriter.h"

#include <cstdio>
#include <vector>

namespace KelvoTools {
namespace {

// Builds the table on the first call from the reflected polynomial. The crc argument lets a
// checksum continue over several ranges, and the complement on entry and exit makes an empty range
// with crc 0 return 0.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// PNG stores chunk lengths, CRCs and IHDR sizes most significant byte first.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The length counts only the data, but the CRC covers the type and the data, which is why they are
// joined in body. An empty IEND therefore takes 12 bytes: a zero length, the type and the CRC.
void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, Crc32(body.data(), body.size()));
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return false;

    // Raw scanlines: filter byte 0, then R, G, B, A per pixel.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 4 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            // Row-major index, with the multiplication done in size_t.
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
            // The top byte is emitted last as alpha, after the red, green and blue bytes above it.
            raw.push_back(static_cast<uint8_t>(p >> 24));
        }
    }

    // zlib stream of stored blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        // A stored block holds at most 65535 bytes. For 100000 raw bytes this gives blocks of
        // 65535 and 34465, and only the second gets the final-block flag 1.
        size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // NLEN is the ones' complement of LEN, stored little-endian like LEN.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed data, reduced modulo the prime 65521 and appended big-endian.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, static_cast<uint32_t>(width));
    PutBE32(header, static_cast<uint32_t>(height));
    // The three zeros are the compression method, filter method and interlace method, none of
    // which allow any other value here.
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose always runs, and a failed close also yields false even when fwrite reported all bytes
    // written.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace KelvoTools
