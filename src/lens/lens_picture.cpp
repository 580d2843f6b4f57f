/*
 * Draws the picture that explains a camera's lens: a heat map over the image's area, a column with
 * colour bar and radial panel, and a legend. DrawLens checks the sizes, divides the picture with
 * MakeLayout and runs one LensPainter, whose Paint fills a LensField for the shift or angle view,
 * or resamples a given map. The painting steps share state, so their order matters: the field's
 * largest value sets the colour scale and contour step, marks and labels reserve their boxes for
 * later labels, Column fixes the place of the radial panel, and the legend reports what earlier
 * steps found.
 */
#include "lens/lens_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>

#include "geometry/field_of_view.h"
#include "geometry/lens_projection.h"
#include "geometry/radial_fold.h"
#include "lens/lens_field.h"
#include "lens/picture_text.h"
#include "lens/radial_curves.h"

namespace {

// Largest shift, in pixels, that is taken for rounding rather than for the lens.
constexpr double kNegligibleShiftPixels = 1e-6;

// Colours are in OpenCV's order blue, green, red, which is why (0, 150, 255) is orange.
const cv::Scalar kBackground(32, 32, 32);
const cv::Scalar kText(235, 235, 235);
const cv::Scalar kOutline(0, 0, 0);
const cv::Scalar kContour(255, 255, 255);
const cv::Scalar kArrow(0, 150, 255);   // orange
const cv::Scalar kFold(40, 40, 255);    // red
const cv::Scalar kEdge(230, 210, 0);    // cyan
const cv::Scalar kCorner(0, 220, 240);  // yellow
const cv::Scalar kCurve(255, 255, 255);
const cv::Scalar kGuide(140, 140, 140);
const cv::Scalar kBand(200, 200, 255);
const cv::Scalar kKept(255, 90, 255);  // magenta
// The classic projections in the radial panel, in ClassicProjection's order (perspective: kGuide).
const cv::Scalar kClassic[kClassicProjectionCount] = {
    cv::Scalar(140, 140, 140), cv::Scalar(90, 210, 90), cv::Scalar(230, 120, 230),
    cv::Scalar(255, 170, 90), cv::Scalar(80, 170, 255)};
// Indexed like kClassic by ClassicProjection's value; an added or moved projection must change
// both arrays together, or curves get another one's colour or name.
const char* const kClassicShort[kClassicProjectionCount] = {"persp", "equidist", "equisolid",
                                                            "stereo", "ortho"};
// The azimuths along which the domain's edge is projected.
constexpr int kEdgeAzimuths = 720;
// The legend's height in lines when the image's area takes all the rest; a picture with room to
// spare below that area gives the legend all of it.
constexpr int kLegendLines = 5;
// The space kept free around a label on the heat map, pixels.
constexpr int kLabelGap = 2;
// The most lines the column's title may take.
constexpr int kTitleLines = 4;

// value with the given significant digits, "%.*g" in the "C" locale, 0 without a sign.
std::string Short(double value, int digits) {
  // Negative zero compares equal to 0.0 too, so it also comes out as "0". With 3 digits 0.012345
  // gives "0.0123", while 950000 gives "9.5e+05".
  if (value == 0.0) return "0";
  // NaN fails both comparisons and so ends as "nan".
  if (!std::isfinite(value)) return value > 0 ? "inf" : (value < 0 ? "-inf" : "nan");
  char buffer[64];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  return std::string(buffer, r.ptr);
}

// Where everything goes and how large it is. The rectangles are in picture coordinates; what is
// drawn on the heat map itself counts from heat's top left corner.
struct Layout {
  double unit = 1.0;  // 1 at a picture 640 x 480
  TextStyle text;     // the legend, the column's title and scale: on the plain background
  TextStyle label;    // labels over the heat map, outlined
  int line = 14;      // the height of a line of text
  int margin = 8;
  cv::Rect heat;       // the image's area
  cv::Rect legend;     // below it, down to the bottom margin
  cv::Rect column;     // right: the title, the colour bar and its scale, the radial curve
  double scale = 1.0;  // display pixels per image pixel
};

// Takes the column's 30 % off the right first, then fits the image into what the margins and
// kLegendLines leave. A picture 640 x 480 of an image 1920 x 1080 has unit 1, margin 8 and a
// column from x = 448; 432 pixels of width remain, so scale is 0.225, heat is 432 x 243 at (8, 8),
// and the legend gets the 217 rows from y = 255.
Layout MakeLayout(cv::Size size, int width, int height) {
  Layout l;
  l.unit = std::min(size.height / 480.0, size.width / 640.0);
  // The text grows with the picture, as everything else does, and stays readable when it shrinks.
  l.text = TextStyleAt(0.38 * l.unit, false);
  l.label = TextStyleAt(0.38 * l.unit, true);
  l.line = LineHeight(l.text);
  l.margin = std::max(4, static_cast<int>(std::lround(8 * l.unit)));
  const int columnWidth = static_cast<int>(std::lround(0.3 * size.width));
  l.column = cv::Rect(size.width - columnWidth, l.margin, columnWidth - l.margin,
                      size.height - 2 * l.margin);
  // At least 1 in both directions, so that the clamps below have ordered bounds and the heat area
  // is never empty, even for a very long and thin image.
  const int availW = std::max(1, l.column.x - 2 * l.margin);
  const int availH = std::max(1, size.height - 2 * l.margin - l.margin / 2 - kLegendLines * l.line);
  l.scale = std::min(static_cast<double>(availW) / width, static_cast<double>(availH) / height);
  const int aw = std::clamp(static_cast<int>(std::lround(width * l.scale)), 1, availW);
  const int ah = std::clamp(static_cast<int>(std::lround(height * l.scale)), 1, availH);
  l.heat = cv::Rect(l.margin + (availW - aw) / 2, l.margin, aw, ah);
  const int legendTop = l.heat.y + ah + l.margin / 2;
  l.legend = cv::Rect(l.margin, legendTop, std::max(0, l.column.x - 2 * l.margin),
                      std::max(0, size.height - l.margin - legendTop));
  return l;
}

// A round factor ..., 0.1, 0.2, 0.5, 1, 2, 5, 10, ... at most limit.
double RoundFactorBelow(double limit) {
  // A limit of zero, below zero, infinite or NaN has no decade; the factor is then 1.
  if (!(limit > 0.0) || !std::isfinite(limit)) return 1.0;
  // A limit of 37 has the decade 10: 50 is too large, 20 fits. A limit of 0.07 has the decade 0.01
  // and gives 0.05.
  const double decade = std::pow(10.0, std::floor(std::log10(limit)));
  for (const double m : {5.0, 2.0, 1.0}) {
    if (m * decade <= limit) return m * decade;
  }
  // Reached only when rounding in log10 or pow puts the decade itself just above limit.
  return decade;
}

// Paints one picture, once: the boxes in taken_ and the points in edgePoints_ only accumulate, so
// a second Paint would find its places occupied. It keeps references to the input, the layout, the
// picture and the field, which must outlive it.
class LensPainter {
 public:
  // heat_ is a view into picture's own pixels, so drawing on heat_ draws on the picture. dropped_
  // is set only when the view is the shift view, the model is kBrown4, the input asks for it and
  // the file has such terms; in other cases the request is passed over and the ordinary view is
  // drawn.
  LensPainter(const LensPictureInput& in, const Layout& layout, cv::Mat& picture, LensField& field,
              std::vector<PlacedText>* texts)
      : in_(in),
        c_(in.camera),
        l_(layout),
        picture_(picture),
        heat_(picture(layout.heat)),
        statement_(StateRadialFold(c_.k1, c_.k2, LargestCornerRadius(c_, in.width, in.height))),
        angle_(in.view == LensView::kAngle),
        map_(in.view == LensView::kMap),
        brown4_(in.camera.lens.id == LensModelId::kBrown4),
        dropped_(!angle_ && !map_ && brown4_ && in.droppedTerms &&
                 HasDroppedTerms(in.fileDistortion)),
        field_(field),
        pen_(texts) {}

  // Returns false before touching a pixel when the field cannot be computed. The angle and map
  // views have their own sequences; the rest here is the shift view, with the dropped terms as a
  // variant of it.
  bool Paint() {
    if (angle_) return PaintAngle();
    if (map_) return PaintMap();
    LensFieldRequest request;
    request.camera = c_;
    request.width = in_.width;
    request.height = in_.height;
    request.columns = l_.heat.width;
    request.rows = l_.heat.height;
    request.kind = dropped_ ? LensFieldKind::kDroppedTerms : LensFieldKind::kShift;
    if (dropped_) request.fileDistortion = in_.fileDistortion;
    if (!ComputeLensField(request, field_)) return false;
    // Shifts this small are the rounding of an ideal lens, not a lens: shown as none, so that the
    // pinhole does not get contours every 2e-14 px and arrows drawn 1e15 times too long.
    if (field_.largest < kNegligibleShiftPixels) field_.largest = 0.0;
    // Kept before the cap below, so that Legend can still give the true largest shift and say
    // where the colours stop.
    largestShift_ = field_.largest;
    // Under the other models the shift grows without bound towards 90 degrees off the axis: the
    // colours stop at the image's diagonal, so that the rest of the image keeps its contours.
    const double cap = std::hypot(in_.width, in_.height);
    // For an image 640 x 480 the cap is 800 px. The values are cut along with largest: everything
    // beyond shares one level, so neither contours nor colours change there.
    if (!brown4_ && field_.largest > cap) {
      field_.largest = cap;
      cv::min(field_.value, cap, field_.value);
    }
    // top_ is a divisor in HeatMap, Column and MapPanel, so a field that is zero everywhere gets 1
    // in place of 0.
    top_ = field_.largest > 0.0 ? field_.largest : 1.0;
    step_ = ContourStep(field_.largest);

    picture_.setTo(kBackground);
    // Each step paints over the one before, and some prepare for later ones: Marks reserves its
    // boxes before the labels look for room, Arrows sets the factor that Legend names, and Column
    // sets panel_ before Panel draws in it.
    HeatMap();
    Contours();
    Fold();
    Arrows();
    Marks();
    ContourLabels();
    FoldLabels();
    KeptOutline();
    Column();
    Panel();
    Legend();
    return true;
  }

 private:
  // The field-angle view.
  bool PaintAngle() {
    // The same request as for the shift, but the values are angles in degrees, and the contour
    // step is fixed and does not follow the largest value.
    LensFieldRequest request;
    request.camera = c_;
    request.width = in_.width;
    request.height = in_.height;
    request.columns = l_.heat.width;
    request.rows = l_.heat.height;
    request.kind = LensFieldKind::kAngle;
    if (!ComputeLensField(request, field_)) return false;
    top_ = field_.largest > 0.0 ? field_.largest : 1.0;
    step_ = kAngleContourStep;

    picture_.setTo(kBackground);
    HeatMap();
    Contours();
    // Must precede EdgeLabel, ModelPanel and AngleLegend: it sets domain_ and collects the edge
    // points that they read.
    DomainEdge();
    Marks();
    ContourLabels();
    EdgeLabel();
    KeptOutline();
    Column();
    ModelPanel();
    AngleLegend();
    return true;
  }

  // The map view: the map's distances resampled to the heat area.
  bool PaintMap() {
    const DistanceMap& m = in_.map.distances;
    const std::size_t samples = static_cast<std::size_t>(m.columns) * m.rows;
    // The resampling and the panel index us, vs and distance without further checks, distance row
    // by row as r * columns + k. A map whose arrays do not match its counts is therefore refused
    // before anything is drawn.
    if (m.columns < 1 || m.rows < 1 || m.us.size() != static_cast<std::size_t>(m.columns) ||
        m.vs.size() != static_cast<std::size_t>(m.rows) || m.distance.size() != samples ||
        m.width < 1 || m.height < 1) {
      return false;
    }
    ResampleMap();
    const double scale = in_.map.scale;
    largestShift_ = field_.largest;
    // A scale of 0 leaves the colours running to the map's largest value. With scale 2 and a
    // largest value of 7.3, values above 2 are cut to 2 and largestShift_ keeps 7.3 for the
    // legend.
    if (scale > 0.0 && std::isfinite(scale) && field_.largest > scale) {
      field_.largest = scale;
      cv::min(field_.value, scale, field_.value);
    }
    top_ = field_.largest > 0.0 ? field_.largest : 1.0;
    step_ = ContourStep(field_.largest);

    picture_.setTo(kBackground);
    HeatMap();
    Contours();
    PolyLine(in_.map.regionEdge, kFold, nullptr,
             std::max(1, static_cast<int>(std::lround(2 * l_.unit))));
    Marks();
    ContourLabels();
    KeptOutline();
    Column();
    MapPanel();
    MapLegend();
    return true;
  }

  // The map's value at each heat sample: bilinear between the four grid samples around it, none
  // where one of them has none. largest: the map's largest value.
  void ResampleMap() {
    const DistanceMap& m = in_.map.distances;
    field_.value.create(heat_.rows, heat_.cols, CV_32F);
    field_.valid.create(heat_.rows, heat_.cols, CV_8U);
    field_.largest = 0.0;
    // Taken from the map's own samples and not from the resampled ones, because interpolation at
    // the heat pixels can step over a peak.
    for (const double d : m.distance) {
      if (std::isfinite(d)) field_.largest = std::max(field_.largest, d);
    }
    // The grid cell and the weight along one axis for image position x.
    const auto locate = [](const std::vector<int>& grid, double x, int& k, double& t) {
      const int n = static_cast<int>(grid.size());
      // A grid with a single line has no cell to interpolate in. Index 0 with weight 0 works
      // because the neighbour's index is limited to the last line, which is the same one.
      if (n == 1) {
        k = 0;
        t = 0.0;
        return;
      }
      // The last grid line at or before x. For grid 0, 10, 20 and x = 13 this gives k = 1 and t =
      // 0.3. For x = 25 it gives 2, limited to 1, and t is cut from 1.5 to 1, so that positions
      // outside the grid take the border's value. The grid must rise strictly, or the division
      // below is by zero.
      k = static_cast<int>(std::upper_bound(grid.begin(), grid.end(), x) - grid.begin()) - 1;
      k = std::clamp(k, 0, n - 2);
      t = std::clamp((x - grid[k]) / static_cast<double>(grid[k + 1] - grid[k]), 0.0, 1.0);
    };
    std::vector<int> ks(heat_.cols);
    std::vector<double> ts(heat_.cols);
    for (int i = 0; i < heat_.cols; ++i) {
      // Image pixels have their centres at whole numbers, hence the half added before scaling and
      // taken off after it. With 1920 image columns on 432 heat columns, heat column 0 lies at 0.5
      // * 4.444 - 0.5 = 1.72.
      locate(m.us, (i + 0.5) * m.width / heat_.cols - 0.5, ks[i], ts[i]);
    }
    // Each row of the heat area between two rows of the grid, then along it between two columns.
    std::vector<double> between(static_cast<std::size_t>(m.columns));
    for (int j = 0; j < heat_.rows; ++j) {
      int r = 0;
      double s = 0.0;
      locate(m.vs, (j + 0.5) * m.height / heat_.rows - 0.5, r, s);
      const double* above = &m.distance[static_cast<std::size_t>(r) * m.columns];
      const double* below =
          &m.distance[static_cast<std::size_t>(std::min(r + 1, m.rows - 1)) * m.columns];
      // A NaN sample makes the result NaN even at weight 0, since 0 * NaN is NaN. A hole in the
      // grid therefore empties the cells around it instead of blending into them.
      for (int k = 0; k < m.columns; ++k) between[k] = (1.0 - s) * above[k] + s * below[k];
      float* value = field_.value.ptr<float>(j);
      uchar* valid = field_.valid.ptr<uchar>(j);
      for (int i = 0; i < heat_.cols; ++i) {
        const int k = ks[i];
        const double t = ts[i];
        const double d = (1.0 - t) * between[k] + t * between[std::min(k + 1, m.columns - 1)];
        valid[i] = std::isfinite(d) ? 255 : 0;
        // Samples without a distance hold 0 and not NaN, so that the later scaling to colours
        // works on plain numbers; valid tells them from a true 0.
        value[i] = std::isfinite(d) ? static_cast<float>(d) : 0.0f;
      }
    }
  }

  // A line thick pixels wide through image points (a NaN point breaks it) over the heat map; the
  // points that fall on it, in display pixels, into onArea when given.
  void PolyLine(const std::vector<ImagePoint>& points, const cv::Scalar& colour,
                std::vector<cv::Point2d>* onArea, int thick) {
    // Collects points until one cannot be drawn, then draws what it has. A piece of a single point
    // is dropped.
    std::vector<cv::Point> piece;
    const auto flush = [&]() {
      if (piece.size() >= 2) cv::polylines(heat_, piece, false, colour, thick, cv::LINE_AA);
      piece.clear();
    };
    const cv::Rect area(0, 0, heat_.cols, heat_.rows);
    for (const ImagePoint& p : points) {
      const cv::Point2d d = Display(p.x, p.y);
      // Points merely outside the area stay in the piece, so that a line leaving the heat map runs
      // on to its edge; only NaN, infinite or extremely distant points break it.
      if (!Drawable(d)) {
        flush();
        continue;
      }
      const cv::Point q(static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.y)));
      piece.push_back(q);
      if (onArea != nullptr && area.contains(q)) onArea->push_back(d);
    }
    flush();
  }

  // What an undistorted picture keeps, in magenta.
  void KeptOutline() {
    if (in_.keptOutline.empty()) return;
    // Over a dark rim, so that it stands out on every colour of the heat map.
    const int thick = std::max(1, static_cast<int>(std::lround(2 * l_.unit)));
    // Two pixels wider shows as one dark pixel on each side. The rim is drawn in full first, so
    // that it nowhere covers the coloured line where the outline meets itself.
    PolyLine(in_.keptOutline, kOutline, nullptr, thick + 2);
    PolyLine(in_.keptOutline, kKept, nullptr, thick);
  }
  void AddKeptText(std::vector<std::string>& lines, std::vector<cv::Scalar>& colours) const {
    // Adds to both vectors or to neither: the legends pair each line with the colour at the same
    // index.
    if (in_.keptOutline.empty() || in_.keptText.empty()) return;
    lines.push_back(in_.keptText);
    colours.push_back(kKept);
  }

  // The panel of the map view: each grid sample's distance against its ray's angle off the axis,
  // with the region's angle when it has one.
  void MapPanel() {
    // Needs panel_ from Column and top_ from PaintMap. Under 40 pixels either way nothing is
    // drawn; if only the plot inside turns out too small, or no sample has an angle, the empty
    // frame stays.
    const cv::Rect& p = panel_;
    if (p.width < 40 || p.height < 40) return;
    cv::rectangle(picture_, p, cv::Scalar(20, 20, 20), cv::FILLED);
    cv::rectangle(picture_, p, kGuide, 1);
    const DistanceMap& m = in_.map.distances;
    std::vector<cv::Point2d> dots;  // (angle in degrees, distance)
    double widest = 0.0;
    // The map's own angles, in degrees, are used when there is one for each distance. Otherwise
    // each grid pixel's angle comes from its ray through the camera, and a pixel without a ray
    // stays NaN and gives no dot.
    const bool haveAngles = m.angle.size() == m.distance.size();
    for (int r = 0; r < m.rows; ++r) {
      for (int k = 0; k < m.columns; ++k) {
        const std::size_t index = static_cast<std::size_t>(r) * m.columns + k;
        const double d = m.distance[index];
        if (!std::isfinite(d)) continue;
        double angle = NAN;
        Point3D ray;
        if (haveAngles) {
          angle = m.angle[index];
        } else if (RayOfPixel(c_, m.us[k], m.vs[r], ray)) {
          angle = AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi;
        }
        if (!std::isfinite(angle)) continue;
        // Distances above the colour scale are cut to its top, so those dots lie along the plot's
        // upper edge.
        dots.emplace_back(angle, std::min(d, top_));
        widest = std::max(widest, angle);
      }
    }
    const TextStyle style = TextStyleAt(std::max(kMinTextFont, l_.text.font * 0.85), false);
    const int lh = LineHeight(style);
    const cv::Rect plot(p.x + 4, p.y + 4 + lh, p.width - 8, p.height - 8 - 2 * lh);
    if (plot.width < 20 || plot.height < 20 || dots.empty()) return;
    // Rounded up to whole tens: 47.3 gives 50. If the widest angle is 0 the axis still runs to 10,
    // because at() divides by xMax.
    const double xMax = widest > 0.0 ? std::ceil(widest / 10.0) * 10.0 : 10.0;
    const auto at = [&](double angle, double d) {
      return cv::Point(
          plot.x + static_cast<int>(std::lround(angle / xMax * (plot.width - 1))),
          plot.y + plot.height - 1 - static_cast<int>(std::lround(d / top_ * (plot.height - 1))));
    };
    if (!in_.map.regionEdge.empty()) {
      const double region = RegionAngle();
      if (region > 0.0 && region <= xMax) {
        cv::line(picture_, at(region, 0.0), at(region, top_), kFold, 1, cv::LINE_AA);
      }
    }
    for (const cv::Point2d& d : dots) {
      const cv::Point q = at(d.x, d.y);
      // One pixel is written directly, without the clipping that OpenCV's drawing functions do. It
      // relies on the angle being at most xMax and the distance at most top_, which the steps
      // above ensure.
      picture_.at<cv::Vec3b>(q.y, q.x) = cv::Vec3b(235, 235, 235);
    }
    const cv::Rect inner(p.x + 1, p.y + 1, p.width - 2, p.height - 2);
    const int room = inner.x + inner.width - (p.x + 4);
    pen_.Line(picture_, {0, 0}, ShortenToWidth(Short(top_, 3) + " px", room, style),
              OriginAt(cv::Point(p.x + 4, p.y + 2), style), style, kText, inner);
    const std::string axis = "0 to " + Short(xMax, 3) + " deg off the axis";
    pen_.Line(picture_, {0, 0}, ShortenToWidth(axis, room, style),
              OriginAt(cv::Point(p.x + 4, p.y + p.height - 2 - lh), style), style, kText, inner);
  }

  // The angle of the region's edge off the axis, from the legend's figures' source: the edge's
  // first point's ray.
  double RegionAngle() const {
    // The first edge point that is finite and has a ray decides; the points the camera does not
    // image are passed over.
    for (const ImagePoint& e : in_.map.regionEdge) {
      Point3D ray;
      if (std::isfinite(e.x) && RayOfPixel(c_, e.x, e.y, ray))
        return AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi;
    }
    // 0 stands for no angle found; MapPanel draws its red line only for an angle above 0.
    return 0.0;
  }

  // Read after PaintMap has set the scale and step. The lines are gathered first and fitted
  // together, since FitText needs them all to choose a size for the legend's area.
  void MapLegend() {
    std::vector<std::string> lines;
    std::vector<cv::Scalar> colours;
    const auto add = [&](const std::string& line, const cv::Scalar& colour) {
      lines.push_back(line);
      colours.push_back(colour);
    };
    for (const std::string& figure : in_.map.figures) add(figure, kText);
    std::string range = Short(field_.largest, 3) + " px";
    // With scale 2 and a largest distance of 7.3 this reads "2 px (above it yellow; the largest
    // 7.3 px)"; yellow is the top of the viridis colours.
    if (largestShift_ > field_.largest) {
      range += " (above it yellow; the largest " + Short(largestShift_, 3) + " px)";
    }
    add("colour: 0 to " + range + "; contours every " + Short(step_, 3) + " px", kText);
    if (!in_.map.regionText.empty()) add(in_.map.regionText, kFold);
    if (HasHatching()) add("grey: no distance (no ray, or the other lens images none)", kText);
    AddKeptText(lines, colours);
    add("right: each grid pixel's distance against its angle off the axis", kGuide);
    const FittedText fitted = FitText(lines, l_.legend.size(), l_.text);
    pen_.Lines(picture_, {0, 0}, fitted, l_.legend.tl(), colours, l_.legend);
  }

  // The image of the domain's edge: the directions DomainAngle off the axis, in red.
  void DomainEdge() {
    // Set before the early return, because the legend and the panel need the angle even when there
    // is no edge to draw.
    domain_ = DomainAngle(c_);
    if (!(domain_ < kPi)) return;
    const int thick = std::max(1, static_cast<int>(std::lround(2 * l_.unit)));
    std::vector<cv::Point> piece;
    const auto flush = [&]() {
      if (piece.size() >= 2) cv::polylines(heat_, piece, false, kFold, thick, cv::LINE_AA);
      piece.clear();
    };
    const cv::Rect area(0, 0, heat_.cols, heat_.rows);
    // One step more than there are azimuths, wrapped by the remainder, so that the last point is
    // exactly the first and the line closes.
    for (int k = 0; k <= kEdgeAzimuths; ++k) {
      const double phi = 2.0 * kPi * (k % kEdgeAzimuths) / kEdgeAzimuths;
      ImagePoint pixel;
      bool have = false;
      // The edge itself, or where rounding puts it just outside the domain, the direction
      // 1e-9 rad inside.
      for (const double theta : {domain_, domain_ - 1e-9}) {
        // The direction theta off the axis at azimuth phi; its z is negative once theta passes 90
        // degrees.
        have = PixelOfCameraPoint(c_, std::sin(theta) * std::cos(phi),
                                  std::sin(theta) * std::sin(phi), std::cos(theta), pixel);
        if (have) break;
      }
      const cv::Point2d d = have ? Display(pixel.x, pixel.y) : cv::Point2d(NAN, NAN);
      if (!Drawable(d)) {
        flush();
        continue;
      }
      const cv::Point q(static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.y)));
      piece.push_back(q);
      // Only points within the heat area are kept. EdgeLabel puts the name at one of them, and
      // AngleLegend takes an empty list to mean that the edge lies beyond the image.
      if (area.contains(q)) edgePoints_.push_back(d);
    }
    flush();
  }

  // The edge's name on it, where it finds room.
  void EdgeLabel() {
    if (edgePoints_.empty()) return;
    const std::string text = "edge " + Short(domain_ * 180.0 / kPi, 4);
    const std::size_t n = edgePoints_.size();
    // Tries twelve points spread evenly along the visible edge, starting half a step in: of 720
    // points those numbered 30, 90, 150 and so on. With fewer than twelve points some are tried
    // again, which does no harm.
    for (std::size_t k = 0; k < 12; ++k) {
      if (Place(text, edgePoints_[(k * n / 12 + n / 24) % n], kFold)) return;
    }
  }

  // The field of view in words.
  static std::string Degrees(double value) {
    // One decimal, so 63.44 becomes "63.4"; an angle that could not be found becomes "none", which
    // FieldOfViewText then explains.
    if (!std::isfinite(value)) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
  }
  std::string FieldOfViewText() const {
    const FieldOfViewAngles fov = FieldOfViewAnglesOf(c_, in_.width, in_.height);
    const bool missing = !std::isfinite(fov.horizontal) || !std::isfinite(fov.vertical) ||
                         !std::isfinite(fov.diagonal);
    return "field of view: horizontal " + Degrees(fov.horizontal) + ", vertical " +
           Degrees(fov.vertical) + ", diagonal " + Degrees(fov.diagonal) + " deg" +
           (missing ? " (none: a border pixel without a ray)" : "");
  }

  // Must come after DomainEdge, whose domain_ and edgePoints_ choose between three sentences: no
  // edge at all, an edge seen in the image, and an edge beyond it.
  void AngleLegend() {
    std::vector<std::string> lines;
    std::vector<cv::Scalar> colours;
    const auto add = [&](const std::string& line, const cv::Scalar& colour) {
      lines.push_back(line);
      colours.push_back(colour);
    };
    add(FieldOfViewText(), kText);
    add("colour: angle of each pixel's ray off the axis, 0 to " + Short(field_.largest, 4) +
            " deg; contours every " + Short(step_, 3) + " deg",
        kText);
    if (!(domain_ < kPi)) {
      add(cv::countNonZero(field_.valid) < field_.valid.rows * field_.valid.cols
              ? "the model sees up to 180 degrees off the axis; grey: no ray"
              : "the model sees up to 180 degrees off the axis: no domain edge",
          kText);
    } else if (!edgePoints_.empty()) {
      add("red: the domain's edge, " + Short(domain_ * 180.0 / kPi, 4) +
              " deg off the axis; grey: beyond it, no ray",
          kFold);
    } else {
      add("the domain's edge, " + Short(domain_ * 180.0 / kPi, 4) +
              " deg off the axis, lies beyond the image",
          kText);
    }
    AddKeptText(lines, colours);
    add(PanelKeyText(), kGuide);
    const FittedText fitted = FitText(lines, l_.legend.size(), l_.text);
    pen_.Lines(picture_, {0, 0}, fitted, l_.legend.tl(), colours, l_.legend);
  }

  // Names the projections in the enum's order, the order in which ModelPanel takes their colours.
  std::string PanelKeyText() const {
    std::string text = "right: image radius against angle t, the lens (white) and at its f";
    for (int p = 0; p < kClassicProjectionCount; ++p) {
      const auto projection = static_cast<ClassicProjection>(p);
      text += std::string(p == 0 ? ": " : ", ") + ClassicProjectionName(projection) + " " +
              ClassicProjectionFormula(projection);
    }
    return text;
  }

  // The radial panel of the models: the lens's image radius against the field angle beside the
  // classic projections.
  void ModelPanel() {
    // In the angle view DomainEdge has already set domain_. In the shift view of the other models
    // it is still 0 here and is computed now.
    if (!(domain_ > 0.0)) domain_ = DomainAngle(c_);
    const cv::Rect& p = panel_;
    if (p.width < 40 || p.height < 40) return;
    cv::rectangle(picture_, p, cv::Scalar(20, 20, 20), cv::FILLED);
    cv::rectangle(picture_, p, kGuide, 1);
    const cv::Rect inner(p.x + 2, p.y + 2, p.width - 4, p.height - 4);
    std::vector<cv::Rect> taken;
    const auto free = [&](const cv::Rect& box) {
      // The intersection equals the box only when the box lies wholly inside the frame.
      if ((box & inner) != box) return false;
      for (const cv::Rect& t : taken) {
        if ((box & t).area() > 0) return false;
      }
      return true;
    };
    // The angles shown: a little beyond the image's largest, never beyond the domain.
    const FieldOfViewAngles fov = FieldOfViewAnglesOf(c_, in_.width, in_.height);
    const double domain = std::min(domain_, kPi);
    // 15 % beyond the image's largest angle, but at least 20 degrees and at most the domain. A
    // largest angle of 50 shows 57.5 degrees, 10 shows 20, and 85 with a domain of 90 stops at 90.
    // Without a finite largest angle the whole domain is shown.
    double thetaMax = std::isfinite(fov.max) ? 1.15 * fov.max * kPi / 180.0 : domain;
    thetaMax = std::min(domain, std::max(thetaMax, 20.0 * kPi / 180.0));
    constexpr int kSamples = 240;
    const RadialCurves curves = RadialCurvesOf(c_, thetaMax, kSamples);

    std::string name = "r(t)";
    if (curves.haveClosest) {
      name += "  closest: " + std::string(ClassicProjectionName(curves.closest));
    }
    const TextStyle titleStyle = TextStyleAt(0.9 * l_.text.font, false);
    const FittedText title =
        FitText({name}, cv::Size(inner.width, 2 * LineHeight(titleStyle)), titleStyle);
    pen_.Lines(picture_, {0, 0}, title, inner.tl(), {kText}, inner);
    taken.emplace_back(inner.tl(), title.size);
    const TextStyle small = TextStyleAt(0.8 * l_.text.font, false);
    const int lh = LineHeight(small);
    const int bottomTop = inner.y + inner.height - lh;
    const cv::Rect plot(p.x + l_.margin, inner.y + title.size.height + 2, p.width - 2 * l_.margin,
                        bottomTop - 2 - (inner.y + title.size.height + 2));
    // Draws a text only when its box is free, then reserves the box; false tells the caller to try
    // another place. Texts put earlier therefore win: the axis' ends come before "edges" and
    // before the curves' names.
    const auto put = [&](const std::string& text, cv::Point topLeft, const cv::Scalar& colour) {
      const cv::Rect box(topLeft, InkSize(text, small));
      if (text.empty() || !free(box)) return false;
      pen_.Line(picture_, {0, 0}, text, OriginAt(topLeft, small), small, colour, inner);
      taken.push_back(box);
      return true;
    };
    const std::string right = "t " + Short(thetaMax * 180.0 / kPi, 3) + " deg";
    put("0", cv::Point(plot.x, bottomTop), kGuide);
    put(right, cv::Point(plot.x + plot.width - InkSize(right, small).width, bottomTop), kGuide);
    put("edges", cv::Point(plot.x + plot.width / 2 - InkSize("edges", small).width / 2, bottomTop),
        kEdge);
    if (plot.width < 10 || plot.height < 10 || curves.theta.empty()) return;

    // Radii along x in pixels; the corner's with its y scaled to x's focal length.
    const double fx = std::fabs(c_.fx);
    // Brings vertical distances to the horizontal focal length, so that one radius axis serves
    // both. With fx = 1000 and fy = 500, 200 pixels down count as 400.
    const double ratio = c_.fy != 0.0 ? std::fabs(c_.fx / c_.fy) : 1.0;
    const double edges[4] = {std::fabs(c_.cx), std::fabs(in_.width - c_.cx),
                             std::fabs(c_.cy) * ratio, std::fabs(in_.height - c_.cy) * ratio};
    // The farther side in each direction, which together give the corner farthest from the
    // principal point.
    const double corner = std::hypot(std::max(edges[0], edges[1]), std::max(edges[2], edges[3]));
    // The height covers the corner and the lens's own curve, not the classic curves: the
    // perspective one grows without bound towards 90 degrees and would flatten all the others.
    double high = std::isfinite(corner) ? 1.1 * corner : fx;
    for (const double r : curves.model) {
      if (std::isfinite(r)) high = std::max(high, 1.05 * r);
    }
    if (!(high > 0.0) || !std::isfinite(high)) return;
    const auto at = [&](double theta, double r) {
      return cv::Point(plot.x + static_cast<int>(std::lround(plot.width * theta / thetaMax)),
                       plot.y + static_cast<int>(std::lround(
                                    plot.height * (high - std::clamp(r, 0.0, high)) / high)));
    };
    // Each curve up to where it leaves the plot; the end of each, for its name.
    const auto curveOf = [&](const std::vector<double>& values) {
      std::vector<cv::Point> points;
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (!std::isfinite(values[k])) break;
        points.push_back(at(curves.theta[k], values[k]));
        // The first point above the plot is still included; at() clamps it to the upper edge, so
        // the curve visibly reaches the edge before it ends.
        if (values[k] > high) break;
      }
      return points;
    };
    for (const double e : edges) {
      if (!(e < high)) continue;
      // Dashes: three samples drawn, three left out.
      for (int k = 0; k < kSamples; k += 6) {
        cv::line(picture_, at(thetaMax * k / kSamples, e), at(thetaMax * (k + 3) / kSamples, e),
                 kEdge, 1);
      }
    }
    if (std::isfinite(corner) && corner < high) {
      cv::line(picture_, at(0, corner), at(thetaMax, corner), kCorner, 1);
      const cv::Point a = at(0, corner);
      const int h = InkSize("corner", small).height;
      // The name goes above the corner's line, or below it when there is no room above.
      if (!put("corner", cv::Point(a.x + 2, a.y - 1 - h), kCorner)) {
        put("corner", cv::Point(a.x + 2, a.y + 2), kCorner);
      }
    }
    // thetaMax never exceeds the domain, so the line appears only when the plot ends at the
    // domain's edge, and then at its right side.
    if (domain_ <= thetaMax) {
      cv::line(picture_, at(domain_, 0.0), at(domain_, high), kFold, 1);
    }
    std::vector<cv::Point> ends;
    for (int c = 0; c < kClassicProjectionCount; ++c) {
      const std::vector<cv::Point> points = curveOf(curves.classic[c]);
      if (c == static_cast<int>(ClassicProjection::kPerspective)) {
        // Perspective is dashed: from each group of eight points the first five are joined, giving
        // four segments and a gap of the same length. The minimum keeps the last dash within the
        // points.
        for (std::size_t k = 0; k + 1 < points.size(); k += 8) {
          cv::polylines(picture_,
                        std::vector<cv::Point>(points.begin() + k,
                                               points.begin() + std::min(k + 5, points.size())),
                        false, kClassic[c], 1, cv::LINE_AA);
        }
      } else {
        cv::polylines(picture_, points, false, kClassic[c], 1, cv::LINE_AA);
      }
      // One entry for each projection, even without a curve, so that the index still matches
      // colour and name below; x = -1 marks the missing ones.
      ends.push_back(points.empty() ? cv::Point(-1, -1) : points.back());
    }
    // The lens's own curve comes after the classic ones, so it stays visible where it runs along
    // one of them.
    const std::vector<cv::Point> model = curveOf(curves.model);
    const int thick = std::max(1, static_cast<int>(std::lround(1.5 * l_.unit)));
    cv::polylines(picture_, model, false, kCurve, thick, cv::LINE_AA);
    // The classic curves' names at their ends, where they find room.
    for (int c = 0; c < kClassicProjectionCount; ++c) {
      const cv::Point e = ends[c];
      if (e.x < 0) continue;
      const cv::Size size = InkSize(kClassicShort[c], small);
      // Left of the curve's end, below then above it, and only then right of it, since many curves
      // end at the plot's right or upper edge.
      for (const cv::Point topLeft :
           {e + cv::Point(-size.width - 2, 2), e + cv::Point(-size.width - 2, -size.height - 2),
            e + cv::Point(2, -size.height / 2), e + cv::Point(2, 2)}) {
        if (put(kClassicShort[c], topLeft, kClassic[c])) break;
      }
    }
  }

  // Display position of image position (u, v), relative to the image's area.
  cv::Point2d Display(double u, double v) const {
    // Each axis has its own factor because the heat area's sides were rounded separately. In an
    // area 432 wide, u = 960 of 1920 lands at 216.
    return {u * l_.heat.width / in_.width, v * l_.heat.height / in_.height};
  }
  // The limit of 1e6 keeps the later conversions to int in range; points near a model's singular
  // directions can lie far beyond it.
  static bool Drawable(const cv::Point2d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e6 && std::fabs(p.y) < 1e6;
  }

  // The colours go straight into the picture: levels has heat_'s size and the result its type, so
  // OpenCV reuses the existing pixels. With another size heat_ would get a buffer of its own and
  // the picture would stay without a heat map.
  void HeatMap() {
    cv::Mat levels;
    field_.value.convertTo(levels, CV_8U, 255.0 / top_);
    cv::applyColorMap(levels, heat_, cv::COLORMAP_VIRIDIS);
    // No ray before the fold: hatched grey.
    for (int j = 0; j < heat_.rows; ++j) {
      const uchar* valid = field_.valid.ptr<uchar>(j);
      cv::Vec3b* out = heat_.ptr<cv::Vec3b>(j);
      for (int i = 0; i < heat_.cols; ++i) {
        if (valid[i] != 0) continue;
        // Diagonal stripes: of every eight diagonals two are lighter.
        const uchar g = (i + j) % 8 < 2 ? 120 : 60;
        out[i] = cv::Vec3b(g, g, g);
      }
    }
  }

  // Runs after HeatMap, since it overwrites single pixels of it. Looking only right and down marks
  // one side of each step, which keeps the lines thin.
  void Contours() {
    // A sample lies on a contour when the next one right or below, both valid, has another level.
    const float step = static_cast<float>(step_);
    for (int j = 0; j < heat_.rows; ++j) {
      const float* value = field_.value.ptr<float>(j);
      // The last row is compared with itself and so never shows a step downwards.
      const float* below = field_.value.ptr<float>(std::min(j + 1, heat_.rows - 1));
      const uchar* valid = field_.valid.ptr<uchar>(j);
      const uchar* validBelow = field_.valid.ptr<uchar>(std::min(j + 1, heat_.rows - 1));
      cv::Vec3b* out = heat_.ptr<cv::Vec3b>(j);
      for (int i = 0; i < heat_.cols; ++i) {
        if (valid[i] == 0) continue;
        // With step 2 the values 3.9 and 4.1 have the levels 1 and 2, so the sample with 3.9 turns
        // white.
        const float level = std::floor(value[i] / step);
        const bool right =
            i + 1 < heat_.cols && valid[i + 1] != 0 && std::floor(value[i + 1] / step) != level;
        const bool down = validBelow[i] != 0 && std::floor(below[i] / step) != level;
        if (right || down) out[i] = cv::Vec3b(255, 255, 255);
      }
    }
  }

  // The ellipse of normalized distorted radius rho around the principal point, in display pixels.
  std::vector<cv::Point> Circle(double rho) const {
    // Includes both 0 and 360 degrees, so that the line closes. If one point cannot be drawn the
    // whole circle is given up, and the callers draw nothing for an empty result.
    std::vector<cv::Point> points;
    for (int k = 0; k <= 360; ++k) {
      const double a = k * kPi / 180.0;
      const cv::Point2d p =
          Display(c_.cx + rho * c_.fx * std::cos(a), c_.cy + rho * c_.fy * std::sin(a));
      if (!Drawable(p)) return {};
      points.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    return points;
  }

  void Fold() {
    if (!statement_.foldsInsideImage) return;
    const int thick = std::max(1, static_cast<int>(std::lround(2 * l_.unit)));
    const std::vector<cv::Point> fold = Circle(statement_.fold.foldImageRadius);
    if (!fold.empty()) cv::polylines(heat_, fold, false, kFold, thick, cv::LINE_AA);
    for (const ImageRadiusBand& band : statement_.bands) {
      // Radius 0 is only the centre, and the fold's own radius already has its solid circle; the
      // remaining band limits are drawn dashed, three degrees on and three off.
      if (band.from == 0.0 || band.from == statement_.fold.foldImageRadius) continue;
      const std::vector<cv::Point> other = Circle(band.from);
      for (std::size_t k = 0; k + 1 < other.size(); k += 6) {
        cv::line(heat_, other[k], other[std::min(k + 3, other.size() - 1)], kFold, 1, cv::LINE_AA);
      }
    }
  }

  // A grid of sample positions, each joined to where the lens puts it. All arrows share one
  // factor, so their lengths can be compared with each other; the factor is left in arrowFactor_
  // for the legend.
  void Arrows() {
    const int across = 9;
    // As many rows as keep the spacing about square: for 1920 x 1080, 9 * 0.5625 = 5.06 gives 5
    // rows. On a heat area 432 x 243 the spacing is then 48 pixels.
    const int down = std::max(
        2, static_cast<int>(std::lround(across * static_cast<double>(in_.height) / in_.width)));
    const double spacing = std::min(static_cast<double>(l_.heat.width) / across,
                                    static_cast<double>(l_.heat.height) / down);
    struct Arrow {
      cv::Point2d tail, head;  // image positions
    };
    std::vector<Arrow> arrows;
    std::vector<cv::Point3d> rays;
    const RadialFold& fold = statement_.fold;
    for (int b = 0; b < down; ++b) {
      for (int a = 0; a < across; ++a) {
        const double u = (a + 0.5) * in_.width / across;
        const double v = (b + 0.5) * in_.height / down;
        const double x = (u - c_.cx) / c_.fx;
        const double y = (v - c_.cy) / c_.fy;
        // Beyond the fold radius the radial map runs backwards, so no arrow is drawn there.
        // Written with a negation, the test also leaves out NaN.
        if (fold.folds && !(std::hypot(x, y) <= fold.foldRadius)) continue;
        if (!brown4_) {
          ImagePoint model;
          if (PixelOfCameraPoint(c_, x, y, 1.0, model))
            arrows.push_back({{u, v}, {model.x, model.y}});
          continue;
        }
        const ImagePoint lens = PixelFromNormalized(c_, x, y);
        // The arrow starts at the kept model's pixel; its head is a placeholder until the full
        // model's points are known. Arrow and ray are added together, so that index k means the
        // same sample in both lists.
        if (dropped_) {
          arrows.push_back({{lens.x, lens.y}, {lens.x, lens.y}});
          rays.emplace_back(x, y, 1.0);
        } else {
          arrows.push_back({{u, v}, {lens.x, lens.y}});
        }
      }
    }
    if (dropped_ && !rays.empty()) {
      const cv::Matx33d K(c_.fx, 0.0, c_.cx, 0.0, c_.fy, c_.cy, 0.0, 0.0, 1.0);
      // Only a header over the input's coefficients, without a copy. The const_cast is there
      // because cv::Mat takes a plain pointer; projectPoints only reads them.
      const cv::Mat dist(1, static_cast<int>(in_.fileDistortion.size()), CV_64F,
                         const_cast<double*>(in_.fileDistortion.data()));
      std::vector<cv::Point2d> full;
      cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, full);
      for (std::size_t k = 0; k < arrows.size() && k < full.size(); ++k) arrows[k].head = full[k];
    }
    double longest = 0.0;
    for (const Arrow& arrow : arrows) {
      const double d =
          std::hypot(arrow.head.x - arrow.tail.x, arrow.head.y - arrow.tail.y) * l_.scale;
      if (std::isfinite(d) && d > longest) longest = d;
    }
    // The longest arrow may cover at most 80 % of the spacing. With spacing 48 and a longest arrow
    // of 3 display pixels the limit is 12.8 and the factor 10. A field taken as zero keeps factor
    // 1, so that rounding is not blown up into arrows.
    arrowFactor_ =
        field_.largest > 0.0 && longest > 0.0 ? RoundFactorBelow(0.8 * spacing / longest) : 1.0;
    const int thick = std::max(1, static_cast<int>(std::lround(l_.unit)));
    for (const Arrow& arrow : arrows) {
      const cv::Point2d t = Display(arrow.tail.x, arrow.tail.y);
      const cv::Point2d h = Display(arrow.head.x, arrow.head.y);
      const cv::Point2d head = t + (h - t) * arrowFactor_;
      if (!Drawable(t) || !Drawable(head)) continue;
      const double length = std::hypot(head.x - t.x, head.y - t.y);
      // An arrow under one pixel has no visible direction, so a dot shows that the sample was
      // looked at.
      if (length < 1.0) {
        cv::circle(
            heat_,
            cv::Point(static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y))), 1,
            kArrow, cv::FILLED);
        continue;
      }
      // arrowedLine takes the tip as a share of the length. Six pixels at unit 1 are 0.2 of an
      // arrow 30 pixels long; short arrows stop at 0.4, so that the tip does not swallow the
      // shaft.
      cv::arrowedLine(
          heat_, cv::Point(static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y))),
          cv::Point(static_cast<int>(std::lround(head.x)), static_cast<int>(std::lround(head.y))),
          kArrow, thick, cv::LINE_AA, 0, std::min(0.4, 6.0 * l_.unit / length));
    }
  }

  // A circle marks the image's centre and a cross the principal point, each over a wider dark
  // stroke. It runs before the labels, which must keep clear of both marks.
  void Marks() {
    const cv::Point2d pp = Display(c_.cx, c_.cy);
    const cv::Point2d centre = Display(in_.width / 2.0, in_.height / 2.0);
    const int size = std::max(3, static_cast<int>(std::lround(6 * l_.unit)));
    const int thick = std::max(1, static_cast<int>(std::lround(l_.unit)));
    // Under four display pixels apart the two marks overlap, so they share one name.
    const bool together = Drawable(pp) && std::hypot(pp.x - centre.x, pp.y - centre.y) < 4.0;
    const cv::Point c(static_cast<int>(std::lround(centre.x)),
                      static_cast<int>(std::lround(centre.y)));
    cv::circle(heat_, c, size, kOutline, thick + 2, cv::LINE_AA);
    cv::circle(heat_, c, size, kText, thick, cv::LINE_AA);
    // The circle's radius, its stroke and one pixel more on each side: with size 6 and thickness 1
    // a square of 17 pixels.
    const cv::Rect centreMark(c.x - size - thick - 1, c.y - size - thick - 1,
                              2 * (size + thick + 1) + 1, 2 * (size + thick + 1) + 1);
    cv::Rect ppMark;
    if (Drawable(pp)) {
      const cv::Point p(static_cast<int>(std::lround(pp.x)), static_cast<int>(std::lround(pp.y)));
      for (const bool outline : {true, false}) {
        const cv::Scalar colour = outline ? kOutline : kText;
        const int w = outline ? thick + 2 : thick;
        cv::line(heat_, p - cv::Point(size, 0), p + cv::Point(size, 0), colour, w);
        cv::line(heat_, p - cv::Point(0, size), p + cv::Point(0, size), colour, w);
      }
      ppMark = cv::Rect(p.x - size - thick - 1, p.y - size - thick - 1, 2 * (size + thick + 1) + 1,
                        2 * (size + thick + 1) + 1);
    }
    // The marks' names beside them, neither covering the other mark.
    taken_.push_back(centreMark);
    // Both marks are reserved before either gets its name. A principal point too far off to be
    // drawn has neither mark nor name.
    if (Drawable(pp)) {
      taken_.push_back(ppMark);
      // The wordings run from the widest to the narrowest; PlaceBeside takes the first that fits
      // somewhere.
      if (together) {
        PlaceBeside(ppMark, {{"principal point = image centre"},
                             {"principal point =", "image centre"},
                             {"principal point", "= centre"}});
      } else {
        PlaceBeside(ppMark, {{"principal point"}, {"principal", "point"}});
      }
    }
    if (!together) PlaceBeside(centreMark, {{"image centre"}, {"image", "centre"}});
  }

  // Whether r lies in the image's area, apart from every label and mark placed so far.
  bool Free(const cv::Rect& r) const {
    // A label must lie wholly inside the area; the gap is asked for only towards other labels, not
    // towards the area's border.
    if ((r & cv::Rect(0, 0, heat_.cols, heat_.rows)) != r) return false;
    const cv::Rect around(r.x - kLabelGap, r.y - kLabelGap, r.width + 2 * kLabelGap,
                          r.height + 2 * kLabelGap);
    for (const cv::Rect& t : taken_) {
      if ((around & t).area() > 0) return false;
    }
    return true;
  }

  // Names the mark in box with the first of the texts (each one or more lines) that fits beside
  // it: right below, left below, right above, left above. Nothing when none fits.
  void PlaceBeside(const cv::Rect& mark, const std::vector<std::vector<std::string>>& texts) {
    const int lh = LineHeight(l_.label);
    // All four places are tried for one wording before the next, so a full name in a less
    // preferred place wins over a broken one in the best place.
    for (const std::vector<std::string>& lines : texts) {
      int w = 0;
      for (const std::string& line : lines) w = std::max(w, InkSize(line, l_.label).width);
      const int h = lh * static_cast<int>(lines.size());
      // One pixel more than the gap that Free asks for, so the mark's own reserved box does not
      // rule out the place beside it.
      const int right = mark.x + mark.width + kLabelGap + 1;
      const int left = mark.x - kLabelGap - 1 - w;
      const int below = mark.y + mark.height / 2;
      const int above = mark.y + mark.height / 2 - h;
      for (const cv::Point at : {cv::Point(right, below), cv::Point(left, below),
                                 cv::Point(right, above), cv::Point(left, above)}) {
        const cv::Rect box(at.x, at.y, w, h);
        if (!Free(box)) continue;
        for (std::size_t k = 0; k < lines.size(); ++k) {
          // heat_ begins at l_.heat.tl() in the picture, so the pen is given that offset; where
          // the target is picture_ itself it gets {0, 0}.
          pen_.Line(heat_, l_.heat.tl(), lines[k],
                    OriginAt(at + cv::Point(0, static_cast<int>(k) * lh), l_.label), l_.label,
                    kText, HeatRegion());
        }
        taken_.push_back(box);
        return;
      }
    }
  }

  cv::Rect HeatRegion() const { return cv::Rect(0, 0, heat_.cols, heat_.rows); }

  // Places text centred at the display point p when it fits there without covering another label.
  // With band (from, to), a box that would stick out of the area is moved inside it, as long as its
  // centre stays at a normalized distorted radius within the band.
  bool Place(const std::string& text, cv::Point2d p, const cv::Scalar& colour = kText,
             double from = -1.0, double to = -1.0) {
    if (!Drawable(p)) return false;
    const cv::Size size = InkSize(text, l_.label);
    cv::Rect box(static_cast<int>(std::lround(p.x - size.width / 2.0)),
                 static_cast<int>(std::lround(p.y - size.height / 2.0)), size.width, size.height);
    // The default from = -1 turns the moving off. The size test comes first because a box larger
    // than the area would give clamp crossed bounds.
    if (from >= 0.0 && box.width <= heat_.cols && box.height <= heat_.rows) {
      box.x = std::clamp(box.x, 0, heat_.cols - box.width);
      box.y = std::clamp(box.y, 0, heat_.rows - box.height);
      const double u = (box.x + box.width / 2.0) * in_.width / l_.heat.width;
      const double v = (box.y + box.height / 2.0) * in_.height / l_.heat.height;
      // The box's centre after the move, turned back into image pixels and then into a normalized
      // radius; a label pushed into a neighbouring band would state that band's number of
      // preimages wrongly.
      const double rho = std::hypot((u - c_.cx) / c_.fx, (v - c_.cy) / c_.fy);
      if (!(rho > from && rho < to)) return false;
    }
    if (!Free(box)) return false;
    pen_.Line(heat_, l_.heat.tl(), text, OriginAt(box.tl(), l_.label), l_.label, colour,
              HeatRegion());
    taken_.push_back(box);
    return true;
  }

  void ContourLabels() {
    const int levels = static_cast<int>(std::floor(field_.largest / step_));
    // No label when the field stays below the first contour. More than 50 levels would only be
    // clutter.
    if (levels < 1 || levels > 50) return;
    const cv::Point2d pp = Display(c_.cx, c_.cy);
    // A principal point outside the image is moved to the nearest point of the area, so that the
    // search rays start inside it.
    const cv::Point2d start(std::clamp(pp.x, 0.0, heat_.cols - 1.0),
                            std::clamp(pp.y, 0.0, heat_.rows - 1.0));
    static const double kAngles[] = {-35, 145, 35, -145, -70, 110, 0, 180, 70, -110};
    for (int k = 1; k <= levels; ++k) {
      const double level = k * step_;
      bool placed = false;
      for (int n = 0; n < 10 && !placed; ++n) {
        // Each level starts one entry further in the list, so that neighbouring contours get their
        // numbers in different directions: level 1 begins at 145 degrees, level 2 at 35.
        const double angle = kAngles[(n + k) % 10] * kPi / 180.0;
        const double dx = std::cos(angle);
        const double dy = std::sin(angle);
        for (double t = 0.0;; t += 1.0) {
          const int i = static_cast<int>(std::lround(start.x + t * dx));
          const int j = static_cast<int>(std::lround(start.y + t * dy));
          if (i < 0 || j < 0 || i >= heat_.cols || j >= heat_.rows) break;
          // Hatched samples are stepped over, not taken as the end: the contour may continue
          // behind them.
          if (field_.valid.at<uchar>(j, i) == 0) continue;
          // The first sample to reach the level lies on the contour as seen from the start. If the
          // number finds no room there, the next direction is tried.
          if (field_.value.at<float>(j, i) >= level) {
            placed = Place(Short(level, 3), cv::Point2d(i, j));
            break;
          }
        }
      }
    }
  }

  // Runs after ContourLabels, so the fold's texts take the room that marks and contour numbers
  // left.
  void FoldLabels() {
    if (!statement_.foldsInsideImage) return;
    // Directions from the principal point towards the corners, farthest first, then the axes.
    std::vector<std::pair<double, double>> directions;
    std::vector<std::pair<double, cv::Point2d>> corners;
    for (const double u : {0.0, static_cast<double>(in_.width)}) {
      for (const double v : {0.0, static_cast<double>(in_.height)}) {
        const double x = (u - c_.cx) / c_.fx;
        const double y = (v - c_.cy) / c_.fy;
        corners.push_back({std::hypot(x, y), {x, y}});
      }
    }
    std::sort(corners.begin(), corners.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& corner : corners) {
      // A principal point exactly in a corner has no direction to that corner, and dividing by its
      // distance would fail.
      if (corner.first > 0.0) {
        directions.push_back({corner.second.x / corner.first, corner.second.y / corner.first});
      }
    }
    for (const auto& d : {std::make_pair(1.0, 0.0), std::make_pair(-1.0, 0.0),
                          std::make_pair(0.0, 1.0), std::make_pair(0.0, -1.0)}) {
      directions.push_back(d);
    }
    const double foldImage = statement_.fold.foldImageRadius;
    bool foldNamed = false;
    for (const ImageRadiusBand& band : statement_.bands) {
      const Preimages& p = band.preimages;
      // One preimage before the fold is the ordinary case and needs no words.
      if (p.Total() == 1 && p.beforeFold == 1) continue;
      std::string text =
          p.beforeFold == 0 ? "no ray before the fold" : std::to_string(p.Total()) + " preimages";
      // The band's middle first, then nearer its inner and outer limit: for a band from 0.8 to 1.0
      // the radii 0.9, 0.86 and 0.94.
      for (const double at : {0.5, 0.3, 0.7}) {
        bool placed = false;
        for (const auto& d : directions) {
          const double rho = band.from + at * (band.to - band.from);
          const cv::Point2d p2 =
              Display(c_.cx + rho * c_.fx * d.first, c_.cy + rho * c_.fy * d.second);
          if (Place(text, p2, p.beforeFold == 0 ? kText : kBand, band.from, band.to)) {
            placed = true;
            break;
          }
        }
        if (placed) break;
      }
      // Tried after the band's own text, so that text gets the room first. If the fold's name
      // finds no place now, it is tried again after the next band that has a text.
      if (!foldNamed) {
        // The fold circle's own label, on the circle.
        for (const auto& d : directions) {
          const cv::Point2d p2 =
              Display(c_.cx + foldImage * c_.fx * d.first, c_.cy + foldImage * c_.fy * d.second);
          if (Place("fold " + Short(foldImage, 3), p2, kFold)) {
            foldNamed = true;
            break;
          }
        }
      }
    }
  }

  // The column's title, the colour bar with its scale, and below them the radial panel's place.
  void Column() {
    // Works downwards from the title, so a title of more lines moves the bar and shrinks the
    // panel. It must run before the panels, because it sets panel_.
    const cv::Rect& col = l_.column;
    std::vector<std::string> paragraphs{
        map_ ? in_.map.title
             : (angle_ ? "field angle (deg)"
                       : (dropped_ ? "dropped terms (px)" : "shift from pinhole (px)"))};
    std::vector<cv::Scalar> colours{kText};
    // The key hints appear only when asked for and where the key has something to show. Each one
    // adds a paragraph and its colour together, since the two lists are matched by index.
    if (in_.keyHint && map_) {
      paragraphs.push_back("the lens (A)");
      colours.push_back(kGuide);
    }
    if (in_.keyHint && !angle_ && !dropped_ && brown4_ && HasDroppedTerms(in_.fileDistortion)) {
      paragraphs.push_back("file has dropped terms (D)");
      colours.push_back(kGuide);
    }
    if (in_.keyHint && !map_ && (angle_ || !brown4_)) {
      paragraphs.push_back(angle_ ? "shift from pinhole (A)" : "field angle (A)");
      colours.push_back(kGuide);
    }
    const FittedText title =
        FitText(paragraphs, cv::Size(col.width, kTitleLines * l_.line), l_.text);
    pen_.Lines(picture_, {0, 0}, title, col.tl(), colours,
               cv::Rect(col.x, col.y, col.width, title.size.height));

    // The colour bar, top = the largest value; its scale right of it.
    const int gap = std::max(2, l_.margin / 2);
    const int barTop = col.y + title.size.height + l_.line / 2 + gap;
    // 30 % of the picture's height: 144 pixels in a picture 480 high.
    const cv::Rect bar(col.x, barTop, std::max(6, static_cast<int>(std::lround(12 * l_.unit))),
                       static_cast<int>(std::lround(0.3 * picture_.rows)));
    cv::Mat levels(bar.height, 1, CV_8U);
    // Row 0 gets 255 and the last row 0, through the same colour map as HeatMap, so bar and heat
    // map agree. The maximum avoids a division by zero for a bar one row high.
    for (int j = 0; j < bar.height; ++j) {
      levels.at<uchar>(j) =
          cv::saturate_cast<uchar>(255.0 * (bar.height - 1 - j) / std::max(1, bar.height - 1));
    }
    cv::Mat colourMap;
    cv::applyColorMap(levels, colourMap, cv::COLORMAP_VIRIDIS);
    cv::Mat barPixels = picture_(bar);
    for (int j = 0; j < barPixels.rows; ++j) {
      // The mapped colours are one pixel wide, so each is spread over its row of the bar.
      barPixels.row(j).setTo(cv::Scalar(colourMap.at<cv::Vec3b>(j)));
    }
    cv::rectangle(picture_, bar, kGuide, 1);
    const int x = bar.x + bar.width + gap;
    // About half a line taller than the bar at both ends, so that the numbers for the top and for
    // 0 can be centred on the bar's ends.
    const cv::Rect scale(x, bar.y - l_.line / 2 - 1, std::max(0, col.x + col.width - x),
                         bar.height + l_.line + 2);
    const auto yOf = [&](double value) {
      // top_ falls on the bar's first row and 0 on its last. With a bar of 144 rows and top_ = 8,
      // the value 2 lies 107 rows down.
      return bar.y + static_cast<int>(std::lround((bar.height - 1) * (1.0 - value / top_)));
    };
    // One style for every number, the one the largest fits in.
    const std::string largest = Short(field_.largest, 3);
    const TextStyle style = FitText({largest}, cv::Size(scale.width, l_.line), l_.text).style;
    const int lh = LineHeight(style);
    const auto number = [&](const std::string& text, int y) {
      const int top = std::clamp(y - lh / 2, scale.y, scale.y + scale.height - lh);
      pen_.Line(picture_, {0, 0}, ShortenToWidth(text, scale.width, style),
                OriginAt(cv::Point(scale.x, top), style), style, kText, scale);
    };
    const int topY = yOf(top_);
    number(largest, topY);
    int lastY = yOf(0.0);  // the label last written, going up
    number("0", lastY);
    for (int k = 1; k * step_ < top_; ++k) {
      const int y = yOf(k * step_);
      cv::line(picture_, cv::Point(bar.x, y), cv::Point(x - 2, y), kContour, 1);
      if (lastY - y >= lh && y - topY >= lh) {
        number(Short(k * step_, 3), y);
        lastY = y;
      }
    }
    const int panelTop = scale.y + scale.height + l_.line / 2;
    // As tall as the column is wide, or less when the picture ends sooner, and set against the
    // bottom margin. A side too small, even below zero, is caught by the panels' test for 40
    // pixels.
    const int side = std::min(col.width, picture_.rows - l_.margin - panelTop);
    panel_ = cv::Rect(col.x, picture_.rows - l_.margin - side, col.width, side);
  }

  // For kBrown4 it plots the distorted radius against the undistorted one, with the fold; the
  // other models are plotted against the angle by ModelPanel.
  void Panel() {
    if (!brown4_) {
      ModelPanel();
      return;
    }
    const cv::Rect& p = panel_;
    if (p.width < 40 || p.height < 40) return;
    cv::rectangle(picture_, p, cv::Scalar(20, 20, 20), cv::FILLED);
    cv::rectangle(picture_, p, kGuide, 1);
    // The texts stay inside the frame, apart from each other.
    const cv::Rect inner(p.x + 2, p.y + 2, p.width - 4, p.height - 4);
    std::vector<cv::Rect> taken;
    const auto free = [&](const cv::Rect& box) {
      if ((box & inner) != box) return false;
      for (const cv::Rect& t : taken) {
        if ((box & t).area() > 0) return false;
      }
      return true;
    };
    // Each value joined to its name, so that a wrapped title keeps them together.
    const FittedText title =
        FitText({"r_d(r)  k1=" + Short(c_.k1, 3) + "  k2=" + Short(c_.k2, 3)},
                cv::Size(inner.width, 2 * LineHeight(TextStyleAt(0.9 * l_.text.font, false))),
                TextStyleAt(0.9 * l_.text.font, false));
    pen_.Lines(picture_, {0, 0}, title, inner.tl(), {kText}, inner);
    taken.emplace_back(inner.tl(), title.size);
    // The axis' labels along the bottom: 0 at the left, the largest r at the right and between
    // them the name of the edge radii's colour, each only where it fits.
    const TextStyle small = TextStyleAt(0.8 * l_.text.font, false);
    const int lh = LineHeight(small);
    const int bottomTop = inner.y + inner.height - lh;
    const cv::Rect plot(p.x + l_.margin, inner.y + title.size.height + 2, p.width - 2 * l_.margin,
                        bottomTop - 2 - (inner.y + title.size.height + 2));
    const auto put = [&](const std::string& text, cv::Point topLeft, const cv::Scalar& colour) {
      const cv::Rect box(topLeft, InkSize(text, small));
      if (text.empty() || !free(box)) return false;
      pen_.Line(picture_, {0, 0}, text, OriginAt(topLeft, small), small, colour, inner);
      taken.push_back(box);
      return true;
    };
    const RadialFold& fold = statement_.fold;
    const double corner = statement_.cornerRadius;
    // Half as much again as the corner's radius, widened to show a fold that is not far off. With
    // corner 0.8 the axis ends at 1.2, and a fold at 1.5 that does not turn extends it to 1.95. A
    // fold ten times beyond the axis is left out, as it would squeeze the image's part.
    double rMax = std::isfinite(corner) && corner > 0.0 ? 1.5 * corner : 1.0;
    if (fold.folds && fold.foldRadius < 10.0 * rMax) {
      rMax = std::max(rMax, 1.3 * (fold.turns ? fold.turnRadius : fold.foldRadius));
    }
    const std::string right = "r " + Short(rMax, 2);
    put("0", cv::Point(plot.x, bottomTop), kGuide);
    put(right, cv::Point(plot.x + plot.width - InkSize(right, small).width, bottomTop), kGuide);
    put("edges", cv::Point(plot.x + plot.width / 2 - InkSize("edges", small).width / 2, bottomTop),
        kEdge);
    if (plot.width < 10 || plot.height < 10) return;

    constexpr int kSamples = 200;
    std::vector<double> values(kSamples + 1);
    double low = 0.0;
    double high = std::isfinite(corner) ? 1.1 * corner : 1.0;
    for (int k = 0; k <= kSamples; ++k) {
      // Values that are not finite take no part in the range. low starts at 0, so the axis r_d = 0
      // is always in the plot.
      values[k] = RadialImage(c_.k1, c_.k2, rMax * k / kSamples);
      if (std::isfinite(values[k])) {
        low = std::min(low, values[k]);
        high = std::max(high, values[k]);
      }
    }
    // Keep a falling map from squeezing the interesting part: show at most as far down as up.
    low = std::max(low, -high);
    // at() divides by high - low; the negated test stops for NaN too.
    if (!(high > low)) return;
    const auto at = [&](double r, double rd) {
      const double y = std::clamp(rd, low, high);
      return cv::Point(
          plot.x + static_cast<int>(std::lround(plot.width * r / rMax)),
          plot.y + static_cast<int>(std::lround(plot.height * (high - y) / (high - low))));
    };
    if (low < 0.0) cv::line(picture_, at(0, 0), at(rMax, 0), kGuide, 1);
    // The pinhole: r_d = r, dashed.
    for (int k = 0; k < kSamples; k += 8) {
      const double r0 = rMax * k / kSamples;
      const double r1 = rMax * (k + 4) / kSamples;
      // Stops before the dashed line leaves the plot; clamped points would otherwise run along the
      // upper edge as a flat line.
      if (r1 > high) break;
      cv::line(picture_, at(r0, r0), at(r1, r1), kGuide, 1, cv::LINE_AA);
    }
    // Edge and corner radii.
    const double edges[4] = {c_.cx / c_.fx, (in_.width - c_.cx) / c_.fx, c_.cy / c_.fy,
                             (in_.height - c_.cy) / c_.fy};
    // These are distorted radii, values on the vertical axis, hence horizontal lines. The
    // distances are taken without sign, so a negative focal length or an edge on the other side
    // still gives a radius.
    for (const double e : edges) {
      const double r = std::fabs(e);
      if (!(r < high)) continue;
      for (int k = 0; k < kSamples; k += 6) {
        cv::line(picture_, at(rMax * k / kSamples, r), at(rMax * (k + 3) / kSamples, r), kEdge, 1);
      }
    }
    if (std::isfinite(corner) && corner < high) {
      cv::line(picture_, at(0, corner), at(rMax, corner), kCorner, 1);
      const cv::Point a = at(0, corner);
      const int h = InkSize("corner", small).height;
      if (!put("corner", cv::Point(a.x + 2, a.y - 1 - h), kCorner)) {
        put("corner", cv::Point(a.x + 2, a.y + 2), kCorner);
      }
    }
    std::vector<cv::Point> curve;
    for (int k = 0; k <= kSamples; ++k) {
      if (std::isfinite(values[k])) curve.push_back(at(rMax * k / kSamples, values[k]));
    }
    cv::polylines(picture_, curve, false, kCurve, 1, cv::LINE_AA);
    if (fold.folds && fold.foldRadius <= rMax) {
      const cv::Point f = at(fold.foldRadius, fold.foldImageRadius);
      // From the axis, or the plot's lower edge if that is higher, up to the curve, so that the
      // fold's radius can be read off below.
      cv::line(picture_, at(fold.foldRadius, std::max(low, 0.0)), f, kFold, 1);
      cv::circle(picture_, f, 3, kFold, cv::FILLED, cv::LINE_AA);
      const std::string text = "fold r " + Short(fold.foldRadius, 3);
      const cv::Size size = InkSize(text, small);
      for (const cv::Point topLeft :
           {f + cv::Point(4, 4), f + cv::Point(-4 - size.width, 4),
            f + cv::Point(4, -4 - size.height), f + cv::Point(-4 - size.width, -4 - size.height)}) {
        if (put(text, topLeft, kFold)) break;
      }
    }
    // The turning point is an open circle, unlike the filled one of the fold. One below the plot
    // is left out, since clamping would put it on the edge at a false value.
    if (fold.turns && fold.turnRadius <= rMax && fold.turnImageRadius >= low) {
      cv::circle(picture_, at(fold.turnRadius, fold.turnImageRadius), 3, kFold, 1, cv::LINE_AA);
    }
  }

  // Drawn last, because it reports what the other steps left behind: the step, the scale, the
  // arrows' factor and the hatching. The lines run from the general to the particular.
  void Legend() {
    std::vector<std::string> lines;
    std::vector<cv::Scalar> colours;
    const auto add = [&](const std::string& line, const cv::Scalar& colour) {
      lines.push_back(line);
      colours.push_back(colour);
    };
    const std::string steps = "contours every " + Short(step_, 3) + " px";
    if (dropped_) {
      add("colour: full file model against the kept k1 k2 p1 p2, 0 to " + Short(field_.largest, 3) +
              " px; " + steps,
          kText);
      add("arrows: kept model -> full model" + FactorText(), kArrow);
    } else {
      std::string range = Short(field_.largest, 3) + " px";
      // For an image 640 x 480 with a largest shift of 950.4 px this reads "950 px (the colours
      // stop at 800 px)".
      if (largestShift_ > field_.largest) {
        range = Short(largestShift_, 3) + " px (the colours stop at " + range + ")";
      }
      add("colour: lens position against pinhole position, 0 to " + range + "; " + steps, kText);
      add("arrows: pinhole -> lens position" + FactorText(), kArrow);
    }
    const RadialFold& fold = statement_.fold;
    if (!brown4_) {
      if (HasHatching()) {
        add("grey: rays 90 degrees or more off the axis, which the pinhole cannot image, or no ray",
            kText);
      }
      add(FieldOfViewText(), kText);
    } else if (statement_.foldsInsideImage) {
      add("the lens folds back at r = " + Short(fold.foldRadius, 4) + ", image radius " +
              Short(fold.foldImageRadius, 4) + " (red); grey: no ray before the fold",
          kFold);
      for (const ImageRadiusBand& band : statement_.bands) {
        const Preimages& p = band.preimages;
        // The same test as in FoldLabels, so that legend and heat map speak of the same bands.
        if (p.Total() == 1 && p.beforeFold == 1) continue;
        add("radius " + Short(band.from, 3) + " to " + Short(band.to, 3) + ": " +
                DescribePreimages(p),
            kBand);
      }
    } else if (fold.folds) {
      add("the lens folds back at r = " + Short(fold.foldRadius, 4) +
              ", beyond the image (image radius " + Short(fold.foldImageRadius, 4) + " > corner " +
              Short(statement_.cornerRadius, 4) + ")",
          kText);
    } else {
      add("the radial map grows everywhere: no fold", kText);
    }
    AddKeptText(lines, colours);
    const FittedText fitted = FitText(lines, l_.legend.size(), l_.text);
    pen_.Lines(picture_, {0, 0}, fitted, l_.legend.tl(), colours, l_.legend);
  }

  std::string FactorText() const {
    // The exact comparison holds because the factor is either the plain 1.0 or a round number from
    // RoundFactorBelow. Arrows must have run before.
    if (arrowFactor_ == 1.0) return ", true length";
    if (arrowFactor_ > 1.0) return ", drawn " + Short(arrowFactor_, 3) + "x longer than true";
    return ", drawn at " + Short(arrowFactor_, 3) + "x their true length";
  }

  // Whether some sample of the field has no value.
  bool HasHatching() const {
    return static_cast<std::size_t>(cv::countNonZero(field_.valid)) < field_.valid.total();
  }

  // Members are initialised in the order of declaration, not of the constructor's list: statement_
  // needs c_, and dropped_ needs angle_, map_ and brown4_, so these must stay declared before
  // them.
  const LensPictureInput& in_;
  const CameraModel& c_;
  const Layout& l_;
  cv::Mat& picture_;
  cv::Mat heat_;
  const FoldStatement statement_;
  const bool angle_;
  const bool map_;
  const bool brown4_;
  const bool dropped_;
  LensField& field_;
  // The value at the top of the colours, in the field's unit; never 0, as the drawing divides by
  // it.
  double top_ = 1.0;
  double step_ = 1.0;
  double arrowFactor_ = 1.0;
  std::vector<cv::Rect> taken_;          // the labels and marks on the heat map so far
  double largestShift_ = 0.0;            // the largest shift, before the colours' cap
  double domain_ = 0.0;                  // DomainAngle, once computed
  std::vector<cv::Point2d> edgePoints_;  // the domain edge's points on the heat map
  cv::Rect panel_;                       // the radial panel, below the colour bar's scale
  TextPen pen_;
};

}  // namespace

// Shrinks to fit 1024 x 768 but never enlarges for its own sake: 4000 x 3000 gives 1024 x 768,
// 1920 x 1080 gives 1024 x 576. The final clamp to the sizes DrawLens accepts may change the
// proportions; MakeLayout still keeps the image's own within the picture.
cv::Size DefaultLensSize(int width, int height) {
  if (width < 1 || height < 1) return {640, 480};
  const double scale = std::min({1.0, 1024.0 / width, 768.0 / height});
  const int w = static_cast<int>(std::lround(width * scale));
  const int h = static_cast<int>(std::lround(height * scale));
  return {std::clamp(w, kMinLensWidth, kMaxLensSide), std::clamp(h, kMinLensHeight, kMaxLensSide)};
}

// Uses the very layout that DrawLens uses, so a caller can relate picture positions to image
// pixels. It does not check its arguments: width and height must be above 0, since the layout
// divides by them.
cv::Rect LensHeatArea(cv::Size size, int width, int height) {
  return MakeLayout(size, width, height).heat;
}

LensView DefaultLensView(const CameraModel& camera) {
  return camera.lens.id == LensModelId::kBrown4 ? LensView::kShift : LensView::kAngle;
}

// Fills only what the viewer's state provides; the map, the kept outline and the key hint keep the
// defaults of LensPictureInput until the caller sets them. Asking for droppedTerms is harmless for
// a camera without them, as the painter tests for them itself.
LensPictureInput LensInputOf(const ViewerState& state, bool droppedTerms) {
  LensPictureInput in;
  in.view = DefaultLensView(state.m_camera);
  in.camera = state.m_camera;
  in.width = state.m_imageWidth;
  in.height = state.m_imageHeight;
  in.fileDistortion = state.m_fileDistortion;
  in.droppedTerms = droppedTerms;
  return in;
}

// For callers with no use for the field: it is computed into a local one and dropped.
bool DrawLens(const LensPictureInput& input, cv::Size size, cv::Mat& picture) {
  LensField field;
  return DrawLens(input, size, picture, field);
}

bool DrawLens(const LensPictureInput& input, cv::Size size, cv::Mat& picture, LensField& field) {
  return DrawLens(input, size, picture, field, nullptr);
}

bool DrawLens(const LensPictureInput& input, cv::Size size, cv::Mat& picture, LensField& field,
              std::vector<PlacedText>* texts) {
  // Checked before the layout, which divides by the image's size and needs a picture large enough
  // for its column and legend.
  if (size.width < kMinLensWidth || size.height < kMinLensHeight || size.width > kMaxLensSide ||
      size.height > kMaxLensSide || input.width < 1 || input.height < 1) {
    return false;
  }
  try {
    cv::Mat out;
    // A picture that already has the right size and type is drawn into directly, which saves an
    // allocation when redrawing and changes the pixels for everyone who shares the buffer.
    // Otherwise a new one is made, and picture takes it over only after success.
    if (picture.rows == size.height && picture.cols == size.width && picture.type() == CV_8UC3) {
      out = picture;  // the same buffer
    } else {
      out.create(size, CV_8UC3);
    }
    const Layout layout = MakeLayout(size, input.width, input.height);
    // The field is computed before anything is drawn: a refusal leaves a kept buffer as it was.
    std::vector<PlacedText> drawn;
    // The painter records its texts in a local list, handed over only at the end, so a failed
    // drawing leaves the caller's list as it was. Without a list from the caller nothing is
    // recorded.
    LensPainter painter(input, layout, out, field, texts != nullptr ? &drawn : nullptr);
    if (!painter.Paint()) return false;
    if (texts != nullptr) *texts = std::move(drawn);
    picture = out;
    return true;
  } catch (const cv::Exception&) {
    // Errors that OpenCV reports by exception become the same false as a refused input; other
    // exceptions pass through to the caller.
    return false;
  }
}
