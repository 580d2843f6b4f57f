/*
 * Turns a lens model given as text into the camera's model, and prints the ray of each pixel on a
 * grid. Parsing only fills the command line's lens options; ApplyLensModelOption later carries
 * them over to the camera in the state. RunRayOutputs reads that camera, so its table shows the
 * chosen model only when it runs after the model has been applied.
 */
#include "cli/lens_model_options.h"

#include <cmath>

#include "cli/command_line.h"
#include "geometry/lens_projection.h"
#include "settings/message_text.h"
#include "settings/number_text.h"
#include "viewer/viewer.h"

namespace {

// One number of a list: the whole text is a decimal number, nothing around it.
bool ParseNumber(const std::string& text, double& value) {
  // ScanDouble's result is compared with the text's length, so trailing characters, as in "1.5x",
  // make the number fail. Blanks are searched for separately, and value is written only on
  // success.
  if (text.empty() || text.size() > 64) return false;
  double v = 0.0;
  if (ScanDouble(text.c_str(), text.size(), v) != text.size()) return false;
  if (text.find_first_of(" \t\n\r\v\f") != std::string::npos) return false;
  value = v;
  return true;
}

bool TakeLensModel(const std::string& value, CommandLine& command, std::string& error) {
  return ParseLensModel(value, command.lensModel, error);
}

// The pixels u = 0, step, ... and width - 1 (v likewise), as the distortion table has them.
template <typename Row>
void ForEachGridPixel(int width, int height, int step, Row row) {
  // A step of 0 would never reach the edge, and a size of 0 would clamp to pixel -1. The counters
  // are long long because a step near the largest int would overflow an int when added.
  if (width < 1 || height < 1 || step < 1) return;
  for (long long v = 0;; v += step) {
    const int vv = v < height - 1 ? static_cast<int>(v) : height - 1;
    for (long long u = 0;; u += step) {
      // Width 20 with step 16 gives u = 0, 16, 19. Width 17 gives 0, 16: the clamp lands on the
      // last column once, and the break below keeps it from repeating.
      const int uu = u < width - 1 ? static_cast<int>(u) : width - 1;
      row(uu, vv);
      if (uu == width - 1) break;
    }
    if (vv == height - 1) break;
  }
}

}  // namespace

bool ParseLensModel(const std::string& text, LensModelOptions& options, std::string& error) {
  // Without a colon, find gives npos and substr takes the whole text as the name; the number loop
  // is then skipped and CheckLensParameters judges a count of 0.
  const std::size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  LensModelId id;
  if (!LensModelByName(name, id)) {
    std::string names;
    for (int i = 0; i < kLensModelCount; ++i) {
      names += std::string(i == 0                     ? ""
                           : i + 1 == kLensModelCount ? " or "
                                                      : ", ") +
               LensModelInfoOf(static_cast<LensModelId>(i)).name;
    }
    error = "--lens-model needs NAME:V1,V2,... with NAME one of " + names + ", not '" +
            PrintableText(text) + "'";
    return false;
  }
  // Filled on the side and copied to options only at the end, so a refused text leaves the
  // caller's options as they were.
  LensModelOptions parsed;
  parsed.given = true;
  parsed.id = id;
  const std::string list = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  std::size_t start = 0;
  while (colon != std::string::npos) {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
    double value = 0.0;
    // The count is tested before the store below, which keeps a long list inside params. An empty
    // item fails too, so "fov:" and a trailing comma are refused.
    if (parsed.count >= kMaxLensParameters || !ParseNumber(item, value)) {
      error = std::string("--lens-model ") + name + " needs " + DescribeParameters(id) +
              " as numbers after the colon, not '" + PrintableText(text) + "'";
      return false;
    }
    parsed.params[parsed.count++] = value;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::string problem;
  if (!CheckLensParameters(id, parsed.count, parsed.params, problem)) {
    error = "--lens-model: " + problem;
    return false;
  }
  options = parsed;
  return true;
}

void AddLensModelOptions(OptionTable& table) {
  // clang-format off
  table.options.push_back({"--rays", nullptr, OptionRole::kPrint, nullptr,
      "print u,v,x,y,z,angle,valid as CSV for the image pixels on a\n"
      "grid: each pixel's unit ray and its angle off the axis in\n"
      "degrees (valid 0: the pixel has no ray)"});
  table.options.push_back({"--lens-model", "NAME:V1,...", OptionRole::kSetting, TakeLensModel,
      "set the lens model and its parameters after the settings\n"
      "and --camera: brown4:k1,k2,p1,p2, opencv:k1,k2,p1,p2[,k3..],\n"
      "fisheye:k1,k2,k3,k4, omni:xi,k1,k2,p1,p2, ds:xi,alpha,\n"
      "eucm:alpha,beta or fov:w"});
  // clang-format on
}

void ApplyLensModelOption(const CommandLine& command, ViewerState& state) {
  const LensModelOptions& lens = command.lensModel;
  // The default id is a real model, kBrown4, so only this flag keeps a run without the option from
  // replacing the camera's model.
  if (!lens.given) return;
  ApplyLensModel(state, lens.id, lens.count, lens.params);
}

int RunRayOutputs(const ViewerState& state, const CommandLine& command, std::FILE* out) {
  if (command.print != "--rays") return kExitOk;
  std::fputs("u,v,x,y,z,angle,valid\n", out);
  const CameraModel& camera = state.m_camera;
  ForEachGridPixel(state.m_imageWidth, state.m_imageHeight, command.lens.tableStep,
                   [&](int u, int v) {
                     Point3D ray;
                     if (!RayOfPixel(camera, u, v, ray)) {
                       // The four empty fields stand for x, y, z and angle, so each row has the
                       // header's seven columns.
                       std::fprintf(out, "%d,%d,,,,,0\n", u, v);
                       return;
                     }
                     const double angle = AngleOffAxis(ray.x, ray.y, ray.z) * 180.0 / kPi;
                     std::fprintf(out, "%d,%d,%s,%s,%s,%s,1\n", u, v, FormatDouble17(ray.x).c_str(),
                                  FormatDouble17(ray.y).c_str(), FormatDouble17(ray.z).c_str(),
                                  FormatDouble17(angle).c_str());
                   });
  return kExitOk;
}
