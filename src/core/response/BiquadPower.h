#pragma once

// The squared magnitude of a biquad's numerator (or denominator) on the unit circle, for curves
// drawn or fitted over many frequencies.

namespace vantrel {

// |b0 + b1 z^-1 + b2 z^-2|^2 on the unit circle as A + s (B + s C) with s = sin^2(w/2). Written
// in s rather than cos w, so that a zero at DC stays exact: no large terms cancel for a steep
// high-pass far below its corner.
struct PowerPoly {
    double A = 1.0;
    double B = 0.0;
    double C = 0.0;
    double At(double s) const { return A + s * (B + s * C); }
};

inline PowerPoly Power(double b0, double b1, double b2) {
    const double sum = b0 + b1 + b2;
    return {sum * sum, -4.0 * (b0 * b1 + b1 * b2 + 4.0 * b0 * b2), 16.0 * b0 * b2};
}

}  // namespace vantrel
