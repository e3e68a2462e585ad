// Matrix3<float> and Matrix4<float> on arbitrary element bits: inversion
// (singular, NaN and infinite matrices included), products in both orders,
// self-concatenation, and mapRect in both forms, including the integer form
// whose conversion of non-finite and huge corners must stay defined.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "platform/Geometry.h"

using namespace Kelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::FuzzInput in(data, size);
    float a[9], b[9], c[16], d[16];
    for (float& v : a) v = in.Float();
    for (float& v : b) v = in.Float();
    for (float& v : c) v = in.Float();
    for (float& v : d) v = in.Float();

    Matrix3<float> m3(a), n3(b);
    Matrix3<float> inv3 = m3.inverse();
    Matrix3<float> self3(m3);
    self3.inverseSelf();
    Matrix3<float> prod3(m3);
    prod3.preConcat(n3);
    prod3.postConcat(inv3);
    prod3.preConcat(prod3);
    double adj3[9];
    m3.calculateMatrix(adj3);

    RectF rf{in.Float(), in.Float(), in.Float(), in.Float()};
    RectF outF{};
    m3.mapRect(&outF, rf);
    inv3.mapRect(&rf, rf);  // dst may be the source
    Rect ri{in.Int32(), in.Int32(), in.Int32(), in.Int32()};
    Rect outI{};
    m3.mapRect(&outI, ri);
    prod3.mapRect(&ri, ri);

    Matrix4<float> m4(c), n4(d);
    Matrix4<float> inv4 = m4.inverse();
    Matrix4<float> self4(m4);
    self4.inverseSelf();
    Matrix4<float> prod4 = m4 * n4 * inv4;
    prod4 = prod4 * prod4;
    double adj4[16];
    m4.calculaeMatrix(adj4);
    Matrix4<float> rot = m4.rotate(in.Float(), in.Float(), in.Float());
    rot.rotateSelf(in.Float(), in.Float(), in.Float());
    return 0;
}
