// The texts of the lens picture stay in their own regions at every size the picture accepts and
// for every kind of lens: drawn over a table of sizes (the smallest, tall, wide, the largest) and
// lenses (none, barrel, pincushion, folding ones, a principal point off the image, huge shifts,
// the dropped terms of a file), every line of text must lie inside its region, the region inside
// the picture, no two lines may touch, and no two regions may overlap (the legend once ran over
// the radial panel and off the picture, titles were cut at the picture's edge and the name of the
// principal point at the heat map's). Where each line's ink lies is measured independently: the
// line is drawn again alone with cv::putText and the bounding box of its ink taken.
//
// The text layout itself (lens/picture_text.h): fitted text keeps to its room at every scale,
// wraps at spaces before it shortens, and shortens with "..." only what cannot wrap; the box it
// reports holds the ink of every printable character.
//
// And the text grows with the picture: at ten times the default size it is ten times as large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "geometry/lens_projection.h"
#include "lens/lens_map.h"
#include "lens/lens_picture.h"
#include "lens/picture_text.h"

namespace {

// The bounding box of the ink of text drawn as the pen draws it (outline first), in the
// coordinates of origin; empty when nothing is drawn.
cv::Rect MeasuredInk(const PlacedText& t) {
  const int stroke = std::max(t.style.thickness, t.style.outline);
  int base = 0;
  const cv::Size size =
      cv::getTextSize(t.text, cv::FONT_HERSHEY_SIMPLEX, t.style.font, stroke, &base);
  // A canvas generously larger than the text in every direction.
  const int margin = static_cast<int>(std::ceil(40 * t.style.font)) + 2 * stroke + 10;
  cv::Mat canvas(size.height + base + 2 * margin, size.width + 2 * margin, CV_8U, cv::Scalar(0));
  const cv::Point local(margin, margin + size.height);
  if (t.style.outline > 0) {
    cv::putText(canvas, t.text, local, cv::FONT_HERSHEY_SIMPLEX, t.style.font, 255, t.style.outline,
                cv::LINE_AA);
  }
  cv::putText(canvas, t.text, local, cv::FONT_HERSHEY_SIMPLEX, t.style.font, 255, t.style.thickness,
              cv::LINE_AA);
  std::vector<cv::Point> ink;
  cv::findNonZero(canvas, ink);
  if (ink.empty()) return {};
  const cv::Rect box = cv::boundingRect(ink);
  EXPECT_GT(box.x, 0) << "the canvas is too small for '" << t.text << "'";
  EXPECT_GT(box.y, 0) << "the canvas is too small for '" << t.text << "'";
  EXPECT_LT(box.x + box.width, canvas.cols) << "the canvas is too small for '" << t.text << "'";
  EXPECT_LT(box.y + box.height, canvas.rows) << "the canvas is too small for '" << t.text << "'";
  return box - local + t.origin;
}

std::string Describe(const cv::Rect& r) {
  return "[" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
         "x" + std::to_string(r.height) + "]";
}

bool Inside(const cv::Rect& inner, const cv::Rect& outer) { return (inner & outer) == inner; }

struct Lens {
  const char* name;
  LensPictureInput input;
};

LensPictureInput Camera(double k1, double k2 = 0.0) {
  LensPictureInput in;
  in.camera.fx = in.camera.fy = 300.0;
  in.camera.cx = 320.0;
  in.camera.cy = 240.0;
  in.camera.k1 = k1;
  in.camera.k2 = k2;
  in.width = 640;
  in.height = 480;
  return in;
}

std::vector<Lens> Lenses() {
  std::vector<Lens> lenses;
  lenses.push_back({"no lens", Camera(0.0)});
  lenses.push_back({"barrel", Camera(-0.05)});
  lenses.push_back({"pincushion", Camera(0.1, 0.05)});
  lenses.push_back({"folds inside", Camera(-0.25)});
  lenses.push_back({"k1 -500", Camera(-500.0)});
  lenses.push_back({"huge shift", Camera(1e6)});
  LensPictureInput squeezed = Camera(-0.25);
  squeezed.camera.fy = 180.0;
  squeezed.camera.p1 = 0.01;
  lenses.push_back({"fx != fy, folds", squeezed});
  LensPictureInput off = Camera(-0.05);
  off.camera.cx = 40.0;
  off.camera.cy = 450.0;
  lenses.push_back({"principal point near a corner", off});
  LensPictureInput outside = Camera(0.1);
  outside.camera.cx = -900.0;
  lenses.push_back({"principal point off the image", outside});
  LensPictureInput wide = Camera(-0.05);
  wide.width = 16384;
  wide.height = 10;
  wide.camera.cx = 8192.0;
  wide.camera.cy = 5.0;
  lenses.push_back({"an image 16384 x 10", wide});
  LensPictureInput dropped = Camera(-0.2, 0.02);
  dropped.fileDistortion = {-0.2, 0.02, 0.0, 0.0, 0.015};
  dropped.keyHint = true;
  lenses.push_back({"a file with a k3, the window's hint", dropped});
  dropped.droppedTerms = true;
  lenses.push_back({"the dropped terms", dropped});
  // The field-angle view, under brown4 and the other models, and their shift.
  LensPictureInput angle = Camera(-0.25);
  angle.view = LensView::kAngle;
  angle.keyHint = true;
  lenses.push_back({"brown4's field angle, folding, the window's hint", angle});
  const auto model = [](LensModelId id, std::vector<double> params, LensView view) {
    LensPictureInput in = Camera(0.0);
    in.camera.fx = in.camera.fy = 200.0;
    SetLensModel(in.camera, id, static_cast<int>(params.size()), params.data());
    in.view = view;
    return in;
  };
  lenses.push_back({"equidistant fisheye, field angle",
                    model(LensModelId::kFisheye, {0, 0, 0, 0}, LensView::kAngle)});
  LensPictureInput fisheyeShift = model(LensModelId::kFisheye, {0, 0, 0, 0}, LensView::kShift);
  fisheyeShift.keyHint = true;
  lenses.push_back({"equidistant fisheye, shift, the window's hint", fisheyeShift});
  lenses.push_back({"eucm, the domain's edge inside the image",
                    model(LensModelId::kEucm, {0.9, 1.2}, LensView::kAngle)});
  LensPictureInput offModel = model(LensModelId::kDoubleSphere, {-0.2, 0.6}, LensView::kAngle);
  offModel.camera.cx = -300.0;
  lenses.push_back({"double sphere, principal point off the image", offModel});
  lenses.push_back({"fov, shift", model(LensModelId::kFov, {1.5}, LensView::kShift)});
  // The map view: a fit's error with its region's edge, the window's hint; a comparison with a
  // long name; the outline of what undistortion keeps over the field angle.
  LensPictureInput fitMap = model(LensModelId::kFisheye, {0, 0, 0, 0}, LensView::kMap);
  FitRequest request;
  request.count = 5;
  request.limitAngle = true;
  request.maxAngleDeg = 60.0;
  LensFit fit;
  std::string message;
  EXPECT_TRUE(FitLensModel(fitMap.camera, 640, 480, request, fit, message)) << message;
  EXPECT_TRUE(FitMapOf(fitMap.camera, fit, request, 640, 480, fitMap.map));
  fitMap.keyHint = true;
  lenses.push_back({"a fit's error map, the window's hint", fitMap});
  LensPictureInput compared = model(LensModelId::kEucm, {0.9, 1.2}, LensView::kMap);
  CameraModel other = compared.camera;
  other.cx += 0.7;
  CameraComparison comparison;
  EXPECT_TRUE(CompareCameras(compared.camera, other, 640, 480, 640, 400, true, 8, comparison));
  compared.map = ComparisonMapOf(comparison, true, std::string(60, 'n') + ".yml");
  lenses.push_back({"a comparison map", compared});
  LensPictureInput kept = model(LensModelId::kFisheye, {0, 0, 0, 0}, LensView::kAngle);
  UndistortedView view;
  EXPECT_TRUE(UndistortedCamera(kept.camera, 640, 480, 0.5, 1.0, view, message)) << message;
  kept.keptOutline = KeptOutline(kept.camera, view, 640, 480);
  kept.keptText = KeptText(view);
  lenses.push_back({"what undistortion keeps, over the field angle", kept});
  return lenses;
}

// Checks every text of one picture; returns the texts.
std::vector<PlacedText> CheckTexts(const LensPictureInput& input, cv::Size size) {
  cv::Mat picture;
  LensField field;
  std::vector<PlacedText> texts;
  EXPECT_TRUE(DrawLens(input, size, picture, field, &texts));
  const cv::Rect whole(0, 0, size.width, size.height);
  std::vector<cv::Rect> inks;
  for (const PlacedText& t : texts) {
    EXPECT_FALSE(t.text.empty());
    EXPECT_GE(t.style.font, kMinTextFont) << t.text;
    const cv::Rect ink = MeasuredInk(t);
    inks.push_back(ink);
    EXPECT_TRUE(Inside(t.region, whole))
        << "region " << Describe(t.region) << " of '" << t.text << "' leaves the picture";
    EXPECT_TRUE(Inside(ink, t.region)) << "'" << t.text << "' inked at " << Describe(ink)
                                       << " leaves its region " << Describe(t.region);
    // The box the layout reckons with holds the ink.
    EXPECT_TRUE(Inside(ink, InkBox(t.text, t.origin, t.style)))
        << "'" << t.text << "' inked at " << Describe(ink) << " outside its box "
        << Describe(InkBox(t.text, t.origin, t.style));
  }
  for (std::size_t a = 0; a < texts.size(); ++a) {
    for (std::size_t b = a + 1; b < texts.size(); ++b) {
      EXPECT_EQ((inks[a] & inks[b]).area(), 0)
          << "'" << texts[a].text << "' " << Describe(inks[a]) << " and '" << texts[b].text << "' "
          << Describe(inks[b]) << " overlap";
      if (texts[a].region != texts[b].region) {
        EXPECT_EQ((texts[a].region & texts[b].region).area(), 0)
            << "the regions of '" << texts[a].text << "' " << Describe(texts[a].region) << " and '"
            << texts[b].text << "' " << Describe(texts[b].region) << " overlap";
      }
    }
  }
  return texts;
}

bool HasTextStarting(const std::vector<PlacedText>& texts, const std::string& start) {
  return std::any_of(texts.begin(), texts.end(), [&](const PlacedText& t) {
    return t.text.compare(0, start.size(), start) == 0;
  });
}

TEST(LensText, EveryTextStaysInItsRegionAtEverySizeForEveryLens) {
  const cv::Size sizes[] = {{320, 240},  {333, 777},  {1001, 257}, {640, 480},  {401, 300},
                            {1024, 576}, {8192, 240}, {320, 8192}, {2000, 1500}};
  for (const Lens& lens : Lenses()) {
    for (const cv::Size size : sizes) {
      SCOPED_TRACE(std::string(lens.name) + " at " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      const std::vector<PlacedText> texts = CheckTexts(lens.input, size);
      // What the picture says is still said, if shorter: the legend's first line, the title.
      EXPECT_TRUE(HasTextStarting(texts, "colour")) << "no legend";
      const std::string title = lens.input.view == LensView::kMap
                                    ? lens.input.map.title.substr(0, 4)
                                    : (lens.input.view == LensView::kAngle
                                           ? "field angle"
                                           : (lens.input.droppedTerms ? "dropped" : "shift"));
      EXPECT_TRUE(HasTextStarting(texts, title)) << "no title";
      const bool centred = lens.input.camera.cx == lens.input.width / 2.0 &&
                           lens.input.camera.cy == lens.input.height / 2.0;
      if (centred && lens.input.width == 640) {
        EXPECT_TRUE(HasTextStarting(texts, "principal point")) << "the principal point unnamed";
      }
      EXPECT_EQ(HasTextStarting(texts, "file has"),
                lens.input.keyHint && !lens.input.droppedTerms &&
                    lens.input.view == LensView::kShift && !lens.input.fileDistortion.empty());
      // Key A is named in the field-angle view and under the other models.
      const bool brown4 = lens.input.camera.lens.id == LensModelId::kBrown4;
      // (wrapped where the column is narrow: its first words)
      const bool map = lens.input.view == LensView::kMap;
      if (!map) {
        EXPECT_EQ(HasTextStarting(
                      texts, lens.input.view == LensView::kAngle ? "shift from" : "field angle"),
                  lens.input.keyHint && (lens.input.view == LensView::kAngle || !brown4));
      } else {
        EXPECT_EQ(HasTextStarting(texts, "the lens (A)"), lens.input.keyHint);
      }
      if (lens.input.view == LensView::kAngle && size.height >= 480 && size.width >= 640) {
        EXPECT_TRUE(HasTextStarting(texts, "field of view")) << "no fields of view";
      }
    }
  }
}

TEST(LensText, TheLargestPictureToo) {
  for (const Lens& lens : Lenses()) {
    if (std::string(lens.name) != "folds inside" &&
        std::string(lens.name) != "equidistant fisheye, field angle") {
      continue;
    }
    SCOPED_TRACE(lens.name);
    CheckTexts(lens.input, {8192, 8192});
  }
}

TEST(LensText, TheTextGrowsWithThePicture) {
  LensField field;
  cv::Mat picture;
  std::vector<PlacedText> small, large;
  ASSERT_TRUE(DrawLens(Camera(-0.05), {640, 480}, picture, field, &small));
  ASSERT_TRUE(DrawLens(Camera(-0.05), {6400, 4800}, picture, field, &large));
  // The legend, the title, a label on the heat map and the radial panel's title.
  for (const std::string start : {"colour", "shift", "principal point", "r_d(r)"}) {
    SCOPED_TRACE(start);
    const auto first = [&](const std::vector<PlacedText>& texts) {
      return std::find_if(texts.begin(), texts.end(), [&](const PlacedText& t) {
        return t.text.compare(0, start.size(), start) == 0;
      });
    };
    const auto a = first(small);
    const auto b = first(large);
    ASSERT_TRUE(a != small.end() && b != large.end());
    // Ten times the scale (computed, not rounded: 1e-12 is its rounding), a stroke that grows.
    EXPECT_NEAR(b->style.font, 10.0 * a->style.font, 1e-12);
    EXPECT_GE(b->style.thickness, 5 * a->style.thickness);
    EXPECT_GE(MeasuredInk(*b).height, 7 * MeasuredInk(*a).height);
  }
}

TEST(PictureText, FitsItsRoomWrappingBeforeShortening) {
  const TextStyle style = TextStyleAt(0.5, false);
  const std::string text = "the lens folds back at r = 1.155, image radius 0.7698 (red)";
  const int width = InkSize(text, style).width;
  const int line = LineHeight(style);
  struct Case {
    const char* name;
    cv::Size room;
    std::size_t lines;  // expected count
    bool shortened;     // an ellipsis ends the text
    bool atGivenScale;
  };
  const Case cases[] = {
      {"room enough", {width, line}, 1, false, true},
      {"two lines wrap", {width * 3 / 5, 2 * line}, 2, false, true},
      {"one short line: smaller, then shortened", {width / 2, line}, 1, true, false},
      {"nothing fits", {5, line}, 0, false, false},
      {"no line high", {width, line / 2}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FittedText fitted = FitText({text}, c.room, style);
    EXPECT_EQ(fitted.lines.size(), c.lines);
    EXPECT_LE(fitted.size.width, c.room.width);
    EXPECT_LE(fitted.size.height, c.room.height);
    for (const std::string& l : fitted.lines) {
      EXPECT_LE(InkSize(l, fitted.style).width, c.room.width) << l;
    }
    if (!fitted.lines.empty()) {
      const std::string& last = fitted.lines.back();
      EXPECT_EQ(last.size() >= 3 && last.compare(last.size() - 3, 3, "...") == 0, c.shortened)
          << last;
      EXPECT_EQ(fitted.style.font == style.font, c.atGivenScale);
    }
    // Every word kept whole when nothing is shortened.
    if (!c.shortened && !fitted.lines.empty()) {
      std::string joined;
      for (const std::string& l : fitted.lines) joined += (joined.empty() ? "" : " ") + l;
      EXPECT_EQ(joined, text);
    }
  }
}

TEST(PictureText, TheBoxHoldsTheInkOfEveryCharacter) {
  for (const double font : {0.3, 0.38, 0.57, 1.0, 2.3, 4.9}) {
    for (const bool outline : {false, true}) {
      const TextStyle style = TextStyleAt(font, outline);
      std::string all;
      for (char ch = ' '; ch <= '~'; ++ch) all += ch;
      for (const std::string& text : {all, std::string("([{|/$jgpq}])"), std::string("_"),
                                      std::string("."), std::string("'")}) {
        const PlacedText t{text, OriginAt({0, 0}, style), style, {}};
        const cv::Rect ink = MeasuredInk(t);
        EXPECT_TRUE(Inside(ink, InkBox(text, t.origin, style)))
            << font << " '" << text << "': ink " << Describe(ink) << ", box "
            << Describe(InkBox(text, t.origin, style));
        EXPECT_LE(InkBox(text, t.origin, style).height, LineHeight(style));
      }
    }
  }
}

}  // namespace
