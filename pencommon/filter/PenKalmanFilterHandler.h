// One Kalman filter for one channel of stylus input (position, orientation,
// tilt or pressure).
//
// The channel is modelled as a value that stays constant between samples and
// is observed directly (state transition and observation are the identity),
// so every sample first widens the uncertainty and then pulls the estimate
// part of the way towards the new measurement. The four components behave as
// four independent scalar filters because P stays diagonal; a channel uses as
// many components as its measurement carries and feeds 0 to the others.
//
//   PenKalmanFilterHandler h(0.000006f, 0.00020000001f);
//   h.mState = first; h.mErrorCovariance.identitySelf();  // start of a stroke
//   h.timeUpdateStep();                                   // every later sample
//   h.measurementUpdateStep(z);
//   Vector4<float> smoothed = h.mState;
//
// A plain structure: the owner (PenKalmanFilter) resets and reads the fields
// directly. It owns no heap memory and has no virtual operations.
// [main thread] Used only through its owner, on the thread that feeds the
// owner its events. Measurements are read during the call only.
//
// Everything is inline, so the steps compile into the caller. Their rounding
// is part of the behaviour (single precision, in the order written), hence
// the contraction guard in each body; a GCC-built caller that wants the same
// bits passes -ffp-contract=off as the library does. The structure is
// deliberately not exported: the library's own out-of-line copies of these
// members then stay private to it and cannot be interposed by a copy compiled
// elsewhere with other floating-point options.
#pragma once

#include "math/Matrix4.h"
#include "platform/Geometry.h"

#if defined(__clang__)
#define KELVO_KALMAN_NO_CONTRACTION _Pragma("clang fp contract(off)")
#else
#define KELVO_KALMAN_NO_CONTRACTION
#endif

namespace Kelvo {

struct PenKalmanFilterHandler {
    // Q and R: the noise values on the diagonal, 0 elsewhere. x = 0, P = I.
    PenKalmanFilterHandler(float processNoise, float measurementNoise)
        : mProcessNoise(0.0f), mMeasurementNoise(0.0f), mState{0.0f, 0.0f, 0.0f, 0.0f}, mErrorCovariance() {
        for (int i = 0; i < 4; ++i) {
            mProcessNoise(i, i) = processNoise;
            mMeasurementNoise(i, i) = measurementNoise;
        }
    }

    // Prediction: P <- P + Q over all sixteen elements; x is unchanged.
    void timeUpdateStep() {
        KELVO_KALMAN_NO_CONTRACTION
        for (int k = 0; k < 16; ++k) mErrorCovariance[k] = mErrorCovariance[k] + mProcessNoise[k];
    }

    // Correction towards z (read only during the call; z may alias mState).
    void measurementUpdateStep(const Vector4<float>& z) {
        KELVO_KALMAN_NO_CONTRACTION
        // Only the diagonal of P + R is inverted: P and R are diagonal, and
        // the zeros elsewhere keep the product below exact.
        Matrix4<float> inverseS(0.0f);
        for (int i = 0; i < 4; ++i) inverseS(i, i) = 1.0f / (mErrorCovariance(i, i) + mMeasurementNoise(i, i));
        const Matrix4<float> gain = mErrorCovariance * inverseS;

        const float x[4] = {mState.x, mState.y, mState.z, mState.w};
        const float y[4] = {z.x - x[0], z.y - x[1], z.z - x[2], z.w - x[3]};
        float next[4];
        for (int i = 0; i < 4; ++i) {
            const float a = gain(i, 0) * y[0];
            const float b = gain(i, 1) * y[1];
            const float c = gain(i, 2) * y[2];
            const float d = gain(i, 3) * y[3];
            next[i] = x[i] + (((a + b) + c) + d);
        }
        mState = Vector4<float>{next[0], next[1], next[2], next[3]};

        Matrix4<float> identityMinusGain;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                identityMinusGain(r, c) = (r == c ? 1.0f : 0.0f) - gain(r, c);
            }
        }
        mErrorCovariance = identityMinusGain * mErrorCovariance;
    }

    Matrix4<float> mProcessNoise;      // Q, fixed after construction
    Matrix4<float> mMeasurementNoise;  // R, fixed after construction
    Vector4<float> mState;             // x
    Matrix4<float> mErrorCovariance;   // P
};

}  // namespace Kelvo

#undef KELVO_KALMAN_NO_CONTRACTION
