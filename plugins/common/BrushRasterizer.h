// A small software rasteriser for the sample pens: draws the textured quads
// that PenDrawableRT::MakeQuad builds (x, y, u, v, then r, g, b, a per
// vertex) into 0xAARRGGBB pixels with source-over blending.
//
// A round brush fades over the last pixel of its radius, measured in the
// quad's texture space; a square brush covers the quad, with partial pixels
// at its edges. Runs on the render thread, on a bitmap's pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KelvoPlugins {

enum class BrushShape { Round, Square };

// Source-over of a straight (not premultiplied) colour with alpha a.
inline void BlendPixel(uint32_t& dst, float r, float g, float b, float a) {
    if (a <= 0.0f) return;
    const float dstA = static_cast<float>(dst >> 24) / 255.0f;
    const float outA = a + dstA * (1.0f - a);
    const float keep = dstA * (1.0f - a);
    auto channel = [&](float src, int shift) {
        const float old = static_cast<float>((dst >> shift) & 0xFF) / 255.0f;
        const float v = (src * a + old * keep) / outA;
        return static_cast<uint32_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f)) << shift;
    };
    const uint32_t alpha = static_cast<uint32_t>(std::lround(std::min(1.0f, outA) * 255.0f)) << 24;
    dst = alpha | channel(r, 16) | channel(g, 8) | channel(b, 0);
}

// vertices: six vertices a quad, floatsPerVertex >= 8 (x, y, u, v, r, g, b, a).
inline void RasterizeQuads(const std::vector<float>& vertices, size_t floatsPerVertex, uint32_t* pixels, int width,
                           int height, BrushShape shape) {
    if (pixels == nullptr || width <= 0 || height <= 0 || floatsPerVertex < 8) return;
    const size_t quadFloats = 6 * floatsPerVertex;
    for (size_t q = 0; q + quadFloats <= vertices.size(); q += quadFloats) {
        const float* first = &vertices[q];                          // (left, top, 0, 1)
        const float* last = &vertices[q + 5 * floatsPerVertex];     // (right, bottom, 1, 0)
        const float left = first[0], top = first[1], right = last[0], bottom = last[1];
        if (!(right > left) || !(bottom > top)) continue;
        const float r = first[4], g = first[5], b = first[6], a = first[7];
        // Clipped to the canvas before the conversion to int: a quad far
        // larger than the canvas (a huge pen size or position) must cover
        // it, not overflow the conversion. Double holds every pixel index.
        const double fx0 = std::max(0.0, static_cast<double>(std::floor(left)));
        const double fx1 = std::min(static_cast<double>(width - 1), static_cast<double>(std::ceil(right)));
        const double fy0 = std::max(0.0, static_cast<double>(std::floor(top)));
        const double fy1 = std::min(static_cast<double>(height - 1), static_cast<double>(std::ceil(bottom)));
        if (!(fx0 <= fx1) || !(fy0 <= fy1)) continue;
        const int x0 = static_cast<int>(fx0), x1 = static_cast<int>(fx1);
        const int y0 = static_cast<int>(fy0), y1 = static_cast<int>(fy1);
        const float radius = 0.5f * std::min(right - left, bottom - top);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                float coverage;
                if (shape == BrushShape::Round) {
                    // Texture coordinates of the pixel centre; the brush is the
                    // disc of radius 0.5 about (0.5, 0.5).
                    const float u = (x + 0.5f - left) / (right - left);
                    const float v = 1.0f - (y + 0.5f - top) / (bottom - top);
                    const float d = std::hypot(u - 0.5f, v - 0.5f) * 2.0f * radius;  // in pixels
                    coverage = std::min(1.0f, std::max(0.0f, radius + 0.5f - d));
                } else {
                    const float cx = std::min(x + 1.0f, right) - std::max(static_cast<float>(x), left);
                    const float cy = std::min(y + 1.0f, bottom) - std::max(static_cast<float>(y), top);
                    coverage = std::max(0.0f, cx) * std::max(0.0f, cy);
                }
                BlendPixel(pixels[static_cast<size_t>(y) * width + x], r, g, b, a * coverage);
            }
        }
    }
}

}  // namespace KelvoPlugins
