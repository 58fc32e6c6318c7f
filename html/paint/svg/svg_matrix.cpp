/*
 * Builds, multiplies and applies the renderer's affine transforms. The factories and the product
 * compute in double and pass through Make, which narrows the six numbers with SvgFinite, so
 * extreme input saturates instead of turning into infinity or NaN. Map narrows its results the
 * same way.
 */
#include "html/paint/svg/svg_matrix.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace orvelle {

float SvgFinite(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // NaN has to be caught first: it fails both range tests below and would reach the final cast.
  if (std::isnan(v)) return 0;
  if (v > kMax) return static_cast<float>(kMax);
  if (v < -kMax) return static_cast<float>(-kMax);
  return static_cast<float>(v);
}

TVellumSvgMatrix TVellumSvgMatrix::Make(double a, double b, double c, double d, double e,
                                        double f) {
  return {SvgFinite(a), SvgFinite(b), SvgFinite(c), SvgFinite(d), SvgFinite(e), SvgFinite(f)};
}

TVellumSvgMatrix TVellumSvgMatrix::Translate(float tx, float ty) {
  return Make(1, 0, 0, 1, tx, ty);
}

TVellumSvgMatrix TVellumSvgMatrix::Scale(float sx, float sy) {
  return Make(sx, 0, 0, sy, 0, 0);
}

TVellumSvgMatrix TVellumSvgMatrix::Rotate(float degrees) {
  const float rad = static_cast<float>(static_cast<double>(degrees) * (std::numbers::pi / 180.0));
  const double c = std::cos(static_cast<double>(rad));
  const double s = std::sin(static_cast<double>(rad));
  // The arguments run column by column, so 90 degrees sends (1, 0) to about (0, 1).
  return Make(c, s, -s, c, 0, 0);
}

TVellumSvgMatrix TVellumSvgMatrix::RotateAbout(float degrees, float cx, float cy) {
  return Multiply(Multiply(Translate(cx, cy), Rotate(degrees)), Translate(-cx, -cy));
}

TVellumSvgMatrix TVellumSvgMatrix::Multiply(const TVellumSvgMatrix& m1,
                                            const TVellumSvgMatrix& m2) {
  // Products of floats cannot overflow a double; the result saturates.
  const double a1 = m1.A, b1 = m1.B, c1 = m1.C, d1 = m1.D, e1 = m1.E, f1 = m1.F;
  const double a2 = m2.A, b2 = m2.B, c2 = m2.C, d2 = m2.D, e2 = m2.E, f2 = m2.F;
  // With Translate(10, 0) as m1 and Scale(2, 2) as m2, A is 2 and E is 10, so x = 3 maps to 16:
  // scaled first, then moved.
  return Make(a1 * a2 + c1 * b2, b1 * a2 + d1 * b2, a1 * c2 + c1 * d2, b1 * c2 + d1 * d2,
              a1 * e2 + c1 * f2 + e1, b1 * e2 + d1 * f2 + f1);
}

bool TVellumSvgMatrix::IsIdentity() const {
  constexpr float kEps = 1e-4f;
  return std::fabs(A - 1) <= kEps && std::fabs(B) <= kEps && std::fabs(C) <= kEps &&
         std::fabs(D - 1) <= kEps && std::fabs(E) <= kEps && std::fabs(F) <= kEps;
}

void TVellumSvgMatrix::Map(float x, float y, float& out_x, float& out_y) const {
  // x and y are copies, so a caller may pass the same variables for input and output.
  out_x = SvgFinite(static_cast<double>(A) * x + static_cast<double>(C) * y + E);
  out_y = SvgFinite(static_cast<double>(B) * x + static_cast<double>(D) * y + F);
}

}  // namespace orvelle
