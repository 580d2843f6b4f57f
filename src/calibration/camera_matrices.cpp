/*
 * Gathers what a camera model implies for an image of a given size (projection matrices, lens
 * parameters, fold, field of view) and prints it as JSON or as aligned text. ComputeCameraMatrices
 * fills one CameraMatrices, which the two FormatMatrices functions only read, so they can run in
 * either order and describe the same camera. Nothing is kept between calls. Both outputs build on
 * the small number helpers below: the JSON side keeps full precision, the text side rounds and
 * lines up columns.
 */
#include "calibration/camera_matrices.h"

#include "geometry/lens_projection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "settings/number_text.h"

namespace {

// Formats value with the given significant digits as "%.*g" would in the "C" locale.
std::string Digits(double value, int precision) {
  // Spelled out here because library formatting may give a NaN a sign or a suffix, and the text
  // should not vary with that.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // to_chars ignores the locale, so the decimal separator stays a point. It writes no terminating
  // zero, which is why the string is built from the range up to r.ptr.
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  // Reached when the buffer is too small for the precision asked; the number then comes out with
  // 17 digits instead of the requested count.
  if (r.ec != std::errc()) return FormatDouble17(value);
  return std::string(buffer, r.ptr);
}

// A number of the text: as Digits, with a zero shown as 0 whatever its sign (a learner reads "-0"
// as a different number).
std::string TextNumber(double value, int precision) {
  // -0.0 == 0.0 holds, so both zeros are replaced by the positive literal. A tiny negative value
  // is not a zero and keeps its sign: -1e-12 prints as -1e-12.
  return Digits(value == 0.0 ? 0.0 : value, precision);
}

std::string JsonNumber(double value) {
  // JSON has no literal for NaN or infinity, so null keeps the object parseable.
  return std::isfinite(value) ? FormatDouble17(value) : std::string("null");
}

std::string JsonArray(const double* values, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += JsonNumber(values[i]);
  }
  return text + "]";
}

// The dimensions are deduced from the array type, so the 3x3 K and R and the 3x4 P share this code
// and no caller passes a size that could disagree.
template <int Rows, int Cols>
std::string JsonRows(const double (&m)[Rows][Cols]) {
  std::string text = "[";
  for (int i = 0; i < Rows; ++i) {
    if (i > 0) text += ", ";
    text += JsonArray(m[i], Cols);
  }
  return text + "]";
}

// Rows of numbers with right-aligned columns, each row indented and in brackets.
std::string TextRows(const std::vector<std::vector<double>>& rows) {
  // Two passes are needed: a column's width is known only once every cell in it has been
  // formatted.
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> widths;
  for (const std::vector<double>& row : rows) {
    cells.emplace_back();
    for (std::size_t j = 0; j < row.size(); ++j) {
      cells.back().push_back(TextNumber(row[j], 10));
      if (widths.size() <= j) widths.push_back(0);
      widths[j] = std::max(widths[j], cells.back().back().size());
    }
  }
  std::string text;
  for (const std::vector<std::string>& row : cells) {
    text += "  [";
    for (std::size_t j = 0; j < row.size(); ++j) {
      // widths[j] is the maximum over the column, so this unsigned subtraction cannot wrap. With
      // the cells 800 and 0 in one column the width is 3, and the 0 gets two spaces of padding.
      text += "  " + std::string(widths[j] - row[j].size(), ' ') + row[j];
    }
    text += "  ]\n";
  }
  return text;
}

}  // namespace

CameraMatrices ComputeCameraMatrices(const CameraModel& camera, int width, int height) {
  CameraMatrices m;
  // Only the entries of K that are not fixed zeros are assigned; the others rely on the zero
  // initializers in CameraMatrices.
  m.K[0][0] = camera.fx;
  m.K[0][2] = camera.cx;
  m.K[1][1] = camera.fy;
  m.K[1][2] = camera.cy;
  m.K[2][2] = 1.0;
  m.dist[0] = camera.k1;
  m.dist[1] = camera.k2;
  m.dist[2] = camera.p1;
  m.dist[3] = camera.p2;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.R[i][j] = camera.R[i][j];
  }
  m.C[0] = camera.center.x;
  m.C[1] = camera.center.y;
  m.C[2] = camera.center.z;
  for (int i = 0; i < 3; ++i) {
    // Needs R and C filled in above. With R the identity and C = (1, 2, 3), t is (-1, -2, -3);
    // with C at the origin the negation yields -0, which the text output shows as 0.
    m.t[i] = -((m.R[i][0] * m.C[0] + m.R[i][1] * m.C[1]) + m.R[i][2] * m.C[2]);
  }
  for (int j = 0; j < 4; ++j) {
    // Column 3 of [R | t] is t. For fx = 800, cx = 320, R the identity and t = (0, 0, 2), the
    // first row of P is 800, 0, 320, 640, the last being 800 * 0 + 320 * 2.
    const double c0 = j < 3 ? m.R[0][j] : m.t[0];
    const double c1 = j < 3 ? m.R[1][j] : m.t[1];
    const double c2 = j < 3 ? m.R[2][j] : m.t[2];
    m.P[0][j] = camera.fx * c0 + camera.cx * c2;
    m.P[1][j] = camera.fy * c1 + camera.cy * c2;
    m.P[2][j] = c2;
  }
  m.width = width;
  m.height = height;
  m.bounds[0] = camera.xMin;
  m.bounds[1] = camera.xMax;
  m.bounds[2] = camera.yMin;
  m.bounds[3] = camera.yMax;

  const LensModel& lens = camera.lens;
  // The fold statement takes k1 and k2 alone, so it fits only these two cases; an opencv lens with
  // more coefficients has further terms and is described by DescribeDomain instead.
  const bool fourTerms =
      lens.id == LensModelId::kBrown4 || (lens.id == LensModelId::kOpenCV && lens.count == 4);
  // Must come before the fold is computed, which reads m.dist: an opencv lens has its coefficients
  // in params, not in the camera's k1 to p2.
  if (lens.id == LensModelId::kOpenCV) {
    for (int i = 0; i < 4; ++i) m.dist[i] = lens.params[i];
  }
  if (fourTerms) {
    // With k1 = -0.2 and k2 = 0, 1 - 0.6 r^2 reaches zero at r = 1.291, where the image radius is
    // 0.861. A farthest corner at 0.9 therefore folds inside the image, one at 0.8 does not;
    // m.fold is kept either way, while folds and foldRadius are set only in the first case.
    m.fold = StateRadialFold(m.dist[0], m.dist[1], LargestCornerRadius(camera, width, height));
    if (m.fold.foldsInsideImage) {
      m.folds = true;
      m.foldRadius = m.fold.fold.foldRadius;
    }
  }
  const LensModelInfo& info = LensModelInfoOf(lens.id);
  m.lensName = info.name;
  double params[kMaxLensParameters];
  // Names and values are appended in pairs, so the two vectors have equal length; the formatters
  // index both by the size of parameters.
  const int count = LensParameters(camera, params);
  for (int i = 0; i < count; ++i) {
    m.parameterNames.push_back(info.parameterNames[i]);
    m.parameters.push_back(params[i]);
  }
  m.fov = FieldOfViewAnglesOf(camera, width, height);
  // Takes the field of view just computed. For four-term lenses domain stays empty, and both
  // formatters rely on that to fall back on the fold.
  if (!fourTerms) m.domain = DescribeDomain(camera, m.fov);
  return m;
}

std::string FormatMatricesJson(const CameraMatrices& m) {
  std::string text = "{\n";
  text += "  \"K\": " + JsonRows(m.K) + ",\n";
  text += "  \"dist\": " + JsonArray(m.dist, 4) + ",\n";
  text += "  \"R\": " + JsonRows(m.R) + ",\n";
  text += "  \"C\": " + JsonArray(m.C, 3) + ",\n";
  text += "  \"t\": " + JsonArray(m.t, 3) + ",\n";
  text += "  \"P\": " + JsonRows(m.P) + ",\n";
  text += "  \"image_size\": [" + FormatInt(m.width) + ", " + FormatInt(m.height) + "],\n";
  text += "  \"bounds\": {\"xMin\": " + JsonNumber(m.bounds[0]) +
          ", \"xMax\": " + JsonNumber(m.bounds[1]) + ", \"yMin\": " + JsonNumber(m.bounds[2]) +
          ", \"yMax\": " + JsonNumber(m.bounds[3]) + "},\n";
  // Null unless the fold lies inside the image, whereas the radius under "fold" below is given
  // whenever the map folds at all. In the example with a corner at 0.8, this key is null and that
  // one is 1.291.
  text +=
      "  \"fold_radius\": " + (m.folds ? JsonNumber(m.foldRadius) : std::string("null")) + ",\n";
  const RadialFold& f = m.fold.fold;
  const auto optional = [](bool has, double value) {
    return has ? JsonNumber(value) : std::string("null");
  };
  text += "  \"fold\": {\"radius\": " + optional(f.folds, f.foldRadius) +
          ", \"image_radius\": " + optional(f.folds, f.foldImageRadius) +
          ", \"turn_radius\": " + optional(f.turns, f.turnRadius) +
          ", \"turn_image_radius\": " + optional(f.turns, f.turnImageRadius) + "},\n";
  text += "  \"corner_radius\": " + JsonNumber(m.fold.cornerRadius) + ",\n";
  text += "  \"folds_inside_image\": " + std::string(m.fold.foldsInsideImage ? "true" : "false") +
          ",\n";
  text += "  \"image_radii\": [";
  for (std::size_t i = 0; i < m.fold.bands.size(); ++i) {
    const ImageRadiusBand& band = m.fold.bands[i];
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"from\": " + JsonNumber(band.from) +
            ", \"to\": " + JsonNumber(band.to) +
            ", \"before_fold\": " + FormatInt(band.preimages.beforeFold) +
            ", \"beyond_fold\": " + FormatInt(band.preimages.beyondFold) +
            ", \"opposite_side\": " + FormatInt(band.preimages.oppositeSide) + "}";
  }
  // With no bands the bracket closes on the same line, giving an empty array.
  text += m.fold.bands.empty() ? "],\n" : "\n  ],\n";
  text += "  \"lens_model\": {\"name\": \"" + m.lensName + "\", \"parameters\": {";
  for (std::size_t i = 0; i < m.parameters.size(); ++i) {
    text += std::string(i == 0 ? "" : ", ") + "\"" + m.parameterNames[i] +
            "\": " + JsonNumber(m.parameters[i]);
  }
  text += "}},\n";
  text += "  \"field_of_view\": {\"horizontal\": " + JsonNumber(m.fov.horizontal) +
          ", \"vertical\": " + JsonNumber(m.fov.vertical) +
          ", \"diagonal\": " + JsonNumber(m.fov.diagonal) + ", \"max\": " + JsonNumber(m.fov.max) +
          "},\n";
  // The fold sentence is built only when no domain was stored. folds is set only for four-term
  // lenses, whose domain is empty, so the two descriptions never compete.
  std::string domain = m.domain;
  if (domain.empty() && m.folds) {
    domain = "the lens folds back at r = " + TextNumber(m.foldRadius, 6) +
             ", where the image radius reaches " + TextNumber(m.fold.fold.foldImageRadius, 6);
  }
  text += "  \"domain\": \"" + domain + "\"\n";
  return text + "}";
}

std::string FormatMatricesText(const CameraMatrices& m) {
  const auto row = [](const double* values, int count) {
    return std::vector<double>(values, values + count);
  };
  std::string text;
  text += "K = [fx 0 cx; 0 fy cy; 0 0 1]   (pixels from normalized distorted coordinates)\n";
  text += TextRows({row(m.K[0], 3), row(m.K[1], 3), row(m.K[2], 3)});
  text += "dist (k1 k2 p1 p2)\n";
  text += TextRows({row(m.dist, 4)});
  text += "R   (camera coordinates = R (X - C))\n";
  text += TextRows({row(m.R[0], 3), row(m.R[1], 3), row(m.R[2], 3)});
  text += "C   (camera centre, world coordinates)\n";
  text += TextRows({row(m.C, 3)});
  text += "t = -R C   (camera coordinates = R X + t)\n";
  text += TextRows({row(m.t, 3)});
  text += "P = K [R | t]   (pixels of a world point without distortion)\n";
  text += TextRows({row(m.P[0], 4), row(m.P[1], 4), row(m.P[2], 4)});
  text += "image size\n";
  text += "  " + FormatInt(m.width) + " x " + FormatInt(m.height) + "\n";
  text += "bounds (normalized, undistorted: pixel (0, 0) to pixel (width, height))\n";
  text += "  xMin " + TextNumber(m.bounds[0], 10) + "   xMax " + TextNumber(m.bounds[1], 10) +
          "   yMin " + TextNumber(m.bounds[2], 10) + "   yMax " + TextNumber(m.bounds[3], 10) +
          "\n";
  if (m.folds) {
    const FoldStatement& fold = m.fold;
    text += "the lens folds back at r = " + TextNumber(m.foldRadius, 6) +
            ", where the image radius reaches " + TextNumber(fold.fold.foldImageRadius, 6) +
            "; farthest corner " + TextNumber(fold.cornerRadius, 6) + "\n";
    for (const ImageRadiusBand& band : fold.bands) {
      text += "  image radius " + TextNumber(band.from, 6) + " to " + TextNumber(band.to, 6) +
              ": " + DescribePreimages(band.preimages) + "\n";
    }
  }
  // brown4's text is the four-term table above, as it always was.
  if (m.lensName == LensModelInfoOf(LensModelId::kBrown4).name) return text;
  // Four-term opencv also gets here, possibly after a fold statement above.
  text += "lens model " + m.lensName + "\n";
  std::string names;
  std::vector<double> values;
  for (std::size_t i = 0; i < m.parameters.size(); ++i) {
    names += (i == 0 ? "" : " ") + m.parameterNames[i];
    values.push_back(m.parameters[i]);
  }
  // A lens without parameters skips both the line of names and the row of values.
  if (!values.empty()) text += "  " + names + "\n" + TextRows({values});
  text += "field of view (degrees): horizontal " + TextNumber(m.fov.horizontal, 4) +
          "   vertical " + TextNumber(m.fov.vertical, 4) + "   diagonal " +
          TextNumber(m.fov.diagonal, 4) + "   max " + TextNumber(m.fov.max, 4) + "\n";
  // Empty for four-term opencv, whose fold, if inside the image, has already been printed.
  if (!m.domain.empty()) text += m.domain + "\n";
  return text;
}

std::string FormatUndistortedText(const double K[3][3], double balance, double fovScale) {
  const auto row = [](const double* values) { return std::vector<double>(values, values + 3); };
  std::string text = "K' (undistorted view, balance " + TextNumber(balance, 4) + ", fov scale " +
                     TextNumber(fovScale, 4) + ")   (the ideal pinhole that undistortion keeps)\n";
  text += TextRows({row(K[0]), row(K[1]), row(K[2])});
  return text;
}
