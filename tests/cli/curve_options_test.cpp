// --curved, --ghost and --curves: the switches reach the picture of --render and the frames of
// --frames exactly as the library draws them, are refused without an output they shape, and
// --curves prints every vertex of CurvedEdge's polylines, in drawing order and edge by edge as
// --edges numbers them, with the digits --edges prints (compared as text). A model holding the
// rectangle gives exactly --object 1's --curves and its curved and ghost pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "cli/command_line.h"
#include "render/draw_object.h"
#include "settings/number_text.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/image_support.h"
#include "support/test_support.h"
#include "viewer/navigation.h"
#include "viewer/viewer.h"

namespace {

using qvtest::CliRun;
using qvtest::RunArgs;

// A settings file with the box under a barrel lens (the file's sixteen numbers in order).
constexpr const char* kBarrelBox =
    "2\n0.5\n-1\n1.5\n0\n-40\n300\n300\n320\n240\n-0.05\n0\n0\n0\n640\n480\n";

// The library-side twin of kBarrelBox: object 2 with -0.05 as the first distortion term,
// everything else left at the ViewerState defaults. The two must describe the same view, since the
// tests compare what the program makes from the settings text with what this state gives. The
// fields are set before ConfigureViewer, which works from them.
ViewerState BarrelBox() {
  ViewerState state;
  state.m_objectType = OBJECT_BOX;
  state.m_k1 = -0.05;
  ConfigureViewer(state);
  return state;
}

TEST(CurveOptions, SwitchesDrawTheLibrarysPicture) {
  qvtest::TempWorkDir dir;
  dir.Write("barrel.cfg", kBarrelBox);
  struct Case {
    std::vector<std::string> switches;
    bool curved, ghost;
  };
  // The case without switches must stay first: its picture becomes the baseline that the later
  // ones are compared with.
  const Case cases[] = {{{}, false, false},
                        {{"--curved"}, true, false},
                        {{"--ghost"}, false, true},
                        {{"--ghost", "--curved"}, true, true}};
  cv::Mat plain;
  for (const Case& c : cases) {
    // Every case overwrites the same c.png, so it is read back before the next run.
    std::vector<std::string> args = {"--settings", "barrel.cfg", "--render", "c.png"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const CliRun run = RunArgs(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ViewerState state = BarrelBox();
    state.m_curvedEdges = c.curved;
    state.m_pinholeGhost = c.ghost;
    // Refresh draws into m_image, so the two switches have to be set on the state first.
    ASSERT_TRUE(Refresh(state, nullptr, nullptr));
    const cv::Mat written = cv::imread("c.png", cv::IMREAD_UNCHANGED);
    EXPECT_TRUE(qvtest::SameImage(written, state.m_image)) << c.curved << c.ghost;
    // Matching the library is not enough, because a switch ignored by both sides would match too.
    // Each later picture must therefore also differ from the plain one.
    if (plain.empty()) {
      plain = written;
    } else {
      EXPECT_FALSE(qvtest::SameImage(written, plain)) << "the switch changes nothing";
    }
  }
}

TEST(CurveOptions, FramesFollowTheSwitches) {
  qvtest::TempWorkDir dir;
  dir.Write("barrel.cfg", kBarrelBox);
  // The folder has to exist before the run, as --frames does not create it but fails with status
  // 1.
  ASSERT_EQ(::mkdir("walk", 0755), 0);
  const CliRun run = RunArgs(
      {"--settings", "barrel.cfg", "--curved", "--ghost", "--keys", "Up", "--frames", "walk"});
  ASSERT_EQ(run.status, 0) << run.err;
  ViewerState state = BarrelBox();
  state.m_curvedEdges = true;
  state.m_pinholeGhost = true;
  // Frame 0000 is the view before any key, so the one step taken here leads to image_0001.png.
  NavigationStep(state, NAV_UP, false);
  ASSERT_TRUE(Refresh(state, nullptr, nullptr));
  EXPECT_TRUE(
      qvtest::SameImage(cv::imread("walk/image_0001.png", cv::IMREAD_UNCHANGED), state.m_image));
}

TEST(CurveOptions, RefusedWithoutAnOutputTheyShape) {
  struct Case {
    std::vector<std::string> args;
    const char* errContains;
  };
  const Case cases[] = {
      {{"--curved", "--points"}, "--curved shapes only --render or --frames"},
      {{"--ghost", "--overview", "o.png"}, "--ghost shapes only --render or --frames"},
      {{"--curves", "--edges"}, "only one action"},
      {{"--curved", "--curved", "--render", "a.png"}, "--curved may be given only once"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_NE(run.err.find(c.errContains), std::string::npos) << run.err;
    // The first newline must be the last character. An empty message would pass as well, since
    // npos equals 0 - 1 in size_t, but the check above has already failed it.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

TEST(CurveOptions, CurvesPrintsEveryVertexOfTheCurvedPicture) {
  qvtest::TempWorkDir dir;
  dir.Write("barrel.cfg", kBarrelBox);
  // Both passes expect the same text: --curved changes the picture, not the rows of --curves.
  for (const bool curved : {false, true}) {
    std::vector<std::string> args = {"--settings", "barrel.cfg", "--keys", "Up,Left", "--curves"};
    if (curved) args.push_back("--curved");
    // --curved is refused without --render or --frames, so this pass needs a picture although
    // nobody looks at it.
    if (curved) args.insert(args.end(), {"--render", "c.png"});
    const CliRun run = RunArgs(args);
    ASSERT_EQ(run.status, 0) << run.err;

    ViewerState state = BarrelBox();
    // The steps follow the order of --keys, and the expected rows are then built from the moved
    // camera.
    NavigationStep(state, NAV_UP, false);
    NavigationStep(state, NAV_LEFT, false);
    std::string expected = "edge,vertex,u,v\n";
    const WireObject& box = state.m_objects[OBJECT_BOX];
    int bent = 0;
    std::vector<ImagePoint> polyline;
    for (int e = 0; e < box.numEdges; ++e) {
      // An edge with no curve prints no row but keeps its number, so the edge column can skip
      // values, just as the index of --edges counts hidden edges too.
      if (!CurvedObjectEdge(state.m_camera, box, box.edges[e], state.m_nearClip, polyline)) {
        continue;
      }
      // Two points are a straight segment; a third means the lens bent the edge.
      bent += polyline.size() > 2 ? 1 : 0;
      for (std::size_t i = 0; i < polyline.size(); ++i) {
        expected += std::to_string(e) + "," + std::to_string(i) + "," +
                    FormatDouble17(polyline[i].x) + "," + FormatDouble17(polyline[i].y) + "\n";
      }
    }
    EXPECT_EQ(run.out, expected);
    EXPECT_GT(bent, 3) << "fixture: the barrel must bend some edges";

    // The first and last vertex of each edge are the ends that --edges prints.
    const CliRun edges = RunArgs({"--settings", "barrel.cfg", "--keys", "Up,Left", "--edges"});
    ASSERT_EQ(edges.status, 0);
    std::istringstream lines(edges.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
      ASSERT_EQ(f.size(), 10u);
      // Field 5 is the visible column. An invisible edge prints zeros for its ends and has no
      // vertices to look for.
      if (f[5] != "1") continue;
      const std::string first = f[0] + ",0," + f[6] + "," + f[7] + "\n";
      EXPECT_NE(run.out.find(first), std::string::npos) << line;
      // The number of the last vertex depends on how finely the edge was divided, so only its u
      // and v up to the line end are searched for.
      const std::string last = "," + f[8] + "," + f[9] + "\n";
      EXPECT_NE(run.out.find(last), std::string::npos) << line;
    }
  }
}

TEST(CurveOptions, TheRectangleAsAModelGivesObjectOnesCurves) {
  qvtest::TempWorkDir dir;
  dir.Write("rect.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  // The box under a stronger barrel, from a place that cuts the rectangle at the borders.
  dir.Write("barrel.cfg",
            "2\n0.8\n0.3\n0.6\n15\n-45\n300\n300\n320\n240\n-0.3\n0.05\n0\n0\n640\n480\n");
  const std::vector<std::string> common = {"--settings", "barrel.cfg", "--keys", "Up"};
  // Each call starts from a fresh copy of the common options, so the arguments of one run never
  // pile up in the next.
  auto with = [&common](std::vector<std::string> more) {
    std::vector<std::string> args = common;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const CliRun object = RunArgs(with({"--object", "1", "--curves"}));
  const CliRun model = RunArgs(with({"--model", "rect.obj", "--curves"}));
  ASSERT_EQ(object.status, 0) << object.err;
  ASSERT_EQ(model.status, 0) << model.err;
  // A run can succeed and still print a notice, so status 0 alone would not show that the model
  // loaded without remark.
  EXPECT_EQ(model.err, "");
  EXPECT_EQ(model.out, object.out);
  // The fixture: more vertices than the four edges' ends (the barrel bends them).
  const auto lines = std::count(object.out.begin(), object.out.end(), '\n');
  // One header and two ends for each of four edges make 9 lines. A tenth can only come from a
  // vertex between two ends.
  EXPECT_GT(lines, 1 + 8);

  // Here the two pictures are compared with each other, not with one drawn by the library, and
  // each switch is tried alone.
  for (const char* switches : {"--curved", "--ghost"}) {
    SCOPED_TRACE(switches);
    ASSERT_EQ(RunArgs(with({"--object", "1", switches, "--render", "object.png"})).status, 0);
    const CliRun run = RunArgs(with({"--model", "rect.obj", switches, "--render", "model.png"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(qvtest::SameImage(cv::imread("model.png", cv::IMREAD_UNCHANGED),
                                  cv::imread("object.png", cv::IMREAD_UNCHANGED)));
  }
}

}  // namespace
