#pragma once

namespace orvelle {

// An affine transform of the SVG renderer: (x, y) maps to
// (A·x + C·y + E, B·x + D·y + F). Every constructor and product keeps the
// six numbers finite (saturated to the float range).
struct TVellumSvgMatrix {
  float A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;

  static TVellumSvgMatrix Identity() { return {}; }
  static TVellumSvgMatrix Make(double a, double b, double c, double d, double e, double f);
  static TVellumSvgMatrix Translate(float tx, float ty);
  static TVellumSvgMatrix Scale(float sx, float sy);
  // The angle is in degrees; its radians are rounded to float before the
  // sine and cosine are taken.
  static TVellumSvgMatrix Rotate(float degrees);
  // translate(cx, cy) × rotate × translate(−cx, −cy).
  static TVellumSvgMatrix RotateAbout(float degrees, float cx, float cy);
  // M1 × M2: M2 applies first.
  static TVellumSvgMatrix Multiply(const TVellumSvgMatrix& m1, const TVellumSvgMatrix& m2);

  // Each number within 1e-4 of the identity's.
  bool IsIdentity() const;
  void Map(float x, float y, float& out_x, float& out_y) const;
};

// The float nearest to V that is finite: NaN gives 0, magnitudes beyond the
// float range saturate at its ends.
float SvgFinite(double v);

}  // namespace orvelle
