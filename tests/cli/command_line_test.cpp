// The headless command line: exit status and message for each kind of bad invocation, the CSV
// and JSON outputs, options applied in their fixed order, the overview and the frames of a walk
// against the pictures drawn directly (and kept in their folder, whatever links lie there), a
// link another user planted in a sticky folder refused, calibration files in and out, and runs of
// the real executable in an empty folder whose PNGs must equal the start-up picture and the start
// view of the overview pixel for pixel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "cli/command_line.h"
#include "render/overview.h"
#include "support/cli_support.h"
#include "support/file_support.h"
#include "support/image_support.h"
#include "support/test_support.h"
#include "viewer/navigation.h"
#include "viewer/viewer.h"

namespace {

using qvtest::Drain;
using qvtest::TempWorkDir;
using qvtest::WriteFile;

using qvtest::CliRun;
using qvtest::RunArgs;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CommandLine, StatusAndMessageForEachInvocation) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* errContains;  // "" for no message
  };
  const Case cases[] = {
      {{"--bogus", "--points"}, 2, "unknown option '--bogus'"},
      {{"--points", "extra"}, 2, "unknown option 'extra'"},
      {{"--object", "x", "--points"}, 2, "--object needs an integer, not 'x'"},
      {{"--object", "1.5", "--points"}, 2, "not '1.5'"},
      {{"--object", "99999999999", "--points"}, 2, "not '99999999999'"},
      {{"--object"}, 2, "--object needs a value"},
      {{"--keys", "Up,Foo", "--points"}, 2, "bad key name 'Foo'"},
      {{"--keys", "Up,,Down", "--points"}, 2, "bad key name ''"},
      {{"--keys", "Alt+Up", "--points"}, 2, "bad key name 'Alt+Up'"},
      {{"--keys", "Up,\nDown", "--points"}, 2, "bad key name '?Down'"},  // still one line
      {{"--points", "--edges"}, 2, "only one action"},
      {{"--matrices", "--points"}, 2, "only one action"},
      {{"--render", "a.png", "--render", "b.png"}, 2, "only one action"},
      {{"--overview", "a.png", "--overview", "b.png"}, 2, "only one action"},
      {{"--help", "--points"}, 2, "only one action"},
      {{"--overview", "o.jpg"}, 2, "--overview needs a file name ending in .png"},
      {{"--overview-size", "0x5", "--overview", "o.png"}, 2, "The image size 0 x 5 cannot be"},
      {{"--overview-size", "640*480", "--overview", "o.png"}, 2, "--overview-size needs WxH"},
      {{"--overview-size", " +64x 48", "--overview", "o.png"}, 2, "--overview-size needs WxH"},
      {{"--observer", "1,2", "--overview", "o.png"}, 2, "--observer needs AZ,EL,DIST"},
      {{"--observer", "0,90,5", "--overview", "o.png"}, 2, "not '0,90,5'"},
      {{"--save-camera", "camera.json"}, 2, "ending in .yml or .yaml (OpenCV) or .txt (COLMAP)"},
      {{"--frames", "no-such-folder", "--points"}, 1, "the folder 'no-such-folder' for --frames"},
      {{"--camera", "missing.yml", "--points"}, 1, "quorvista: the calibration file 'missing.yml'"},
      {{"--save-camera", "no/such/folder/c.yml"}, 1, "could not be saved"},
      {{"--overview", "no/such/folder/o.png"}, 1, "cannot write the overview"},
      {{"--render"}, 2, "--render needs a value"},
      {{"--render", "out.jpg"}, 2, "ending in .png"},
      {{"--object", "2"}, 2, "no action given"},
      {{"--observer", "10,20,3"}, 2, "no action given"},
      {{"--settings", "missing.cfg", "--points"}, 1, "cannot read the settings file 'missing.cfg'"},
      {{"--render", "no/such/folder/out.png"}, 1, "cannot write the image"},
      // Outputs that would write one file, and options that would do nothing or be overruled.
      {{"--render", "same.png", "--overview", "same.png"}, 2, "would both write 'same.png'"},
      {{"--render", "a.png", "--overview", "./a.png"}, 2, "would both write"},
      {{"--render", "f/image_0002.png", "--frames", "f", "--keys", "Up,Up"}, 2, "would both"},
      {{"--render", "f/image_0003.png", "--frames", "f", "--keys", "Up,Up"}, 1, "'f' for --frames"},
      {{"--save-camera", "c.yml", "--save-camera", "c.yml"}, 2, "comes twice"},
      {{"--observer", "10,20,3", "--render", "o.png"}, 2, "--observer shapes only --overview"},
      {{"--overview-size", "64x48", "--points"}, 2, "--overview-size shapes only --overview"},
      {{"--settings", "a.cfg", "--settings", "b.cfg", "--points"}, 2, "--settings may be given"},
      {{"--camera", "a.yml", "--camera", "b.yml", "--points"}, 2, "--camera may be given only"},
      {{"--object", "1", "--object", "2", "--points"}, 2, "--object may be given only once"},
      {{"--keys", "Up", "--keys", "Up", "--points"}, 2, "--keys may be given only once"},
      {{"--help", "--object", "1"}, 2, "--help stands alone"},
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"--object", "-4", "--keys", "Shift+PageUp", "--pixel-labels", "--render", "r.png"}, 0, ""},
      {{"--object", "3", "--keys", "Up,Left", "--pixel-labels", "--lens", "l.png"},
       2,
       "--object shapes only"},
  };
  for (const Case& c : cases) {
    TempWorkDir dir;
    const CliRun run = RunArgs(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(run.status, c.status) << joined << "\n" << run.err;
    if (*c.errContains == '\0') {
      EXPECT_EQ(run.err, "") << joined;
    } else {
      EXPECT_NE(run.err.find(c.errContains), std::string::npos) << joined << "\n" << run.err;
      EXPECT_EQ(Lines(run.err).size(), 1u) << "one line: " << run.err;
      EXPECT_EQ(run.out, "") << joined;
    }
  }
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_EQ(RunArgs({"--version"}).out, "Quorvista, Version 1.0\n");
  EXPECT_NE(RunArgs({"--help"}).out.find("--render OUT.png"), std::string::npos);
}

TEST(CommandLine, PointsOfTheStartUpRectangle) {
  TempWorkDir dir;
  const CliRun run = RunArgs({"--points"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "index,x,y,z,depth,u,v,hidden");
  double x, y, z, depth, u, v;
  int index, hidden;
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "%d,%lf,%lf,%lf,%lf,%lf,%lf,%d", &index, &x, &y, &z,
                        &depth, &u, &v, &hidden),
            8);
  EXPECT_EQ(index, 0);
  // About (233, 328) at a depth of about 1.73; %.17g reads back the exact double.
  EXPECT_NEAR(u, 233.3, 0.05);
  EXPECT_NEAR(v, 327.8, 0.05);
  EXPECT_NEAR(depth, 1.73, 0.005);
  EXPECT_EQ(lines[4].substr(0, 8), "3,0,1,0,");
}

TEST(CommandLine, PointsOfAnObjectOutsideTheFourIsOnlyTheHeader) {
  TempWorkDir dir;
  const CliRun run = RunArgs({"--object", "9", "--points"});
  EXPECT_EQ(run.out, "index,x,y,z,depth,u,v,hidden\n");
  EXPECT_EQ(RunArgs({"--object", "-1", "--edges"}).out,
            "index,from,to,kind,style,visible,u1,v1,u2,v2\n");
}

TEST(CommandLine, EdgesOfTheBoxShowFiveDashed) {
  TempWorkDir dir;
  const CliRun run = RunArgs({"--object", "2", "--edges"});
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 13u);
  std::vector<int> dashed;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find(",dashed,1,") != std::string::npos) dashed.push_back(int(i) - 1);
  }
  EXPECT_EQ(dashed, (std::vector<int>{1, 2, 3, 10, 11}));
}

TEST(CommandLine, InvisibleEdgesPrintZeroEnds) {
  TempWorkDir dir;
  std::string keys = "Shift+Up";
  for (int i = 1; i < 90; ++i) keys += ",Shift+Up";
  const CliRun run = RunArgs({"--keys", keys, "--edges"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Tilt 50: looking up, the rectangle on the ground is out of sight.
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "0,0,1,1,solid,0,0,0,0,0");
}

TEST(CommandLine, OptionsApplyInTheirFixedOrderAndTheLaterLabelSwitchWins) {
  TempWorkDir dir;
  WriteFile("settings.cfg", "0\n0.5\n-1\n1.5\n0\n-40\n300\n300\n320\n240\n0\n0\n0\n0\n200\n150\n");
  // --keys before --object on the line still acts after it; the settings file comes first.
  ASSERT_EQ(RunArgs({"--keys", "Up", "--pixel-labels", "--object", "2", "--world-labels",
                     "--render", "a.png"})
                .status,
            0);
  ViewerState state;
  state.m_objectType = 0;
  state.m_imageWidth = 200;
  state.m_imageHeight = 150;
  ConfigureViewer(state);
  state.m_objectType = 2;
  state.m_showWorldCoord = 1;
  NavigationStep(state, NAV_UP, false);
  ASSERT_TRUE(Refresh(state, nullptr, nullptr));
  const cv::Mat written = cv::imread("a.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(written.type(), CV_8UC1);
  ASSERT_EQ(written.size(), state.m_image.size());
  EXPECT_TRUE(qvtest::SameImage(written, state.m_image));
}

// A size the viewer refuses makes every output meaningless (the bounds of a zero-wide image are
// one point): each output is refused alike, before anything is written or printed.
TEST(CommandLine, RefusedImageSizeFromTheSettingsFileIsOneUsageErrorForEveryOutput) {
  const std::vector<std::vector<std::string>> outputs = {
      {"--render", "out.png"},
      {"--overview", "out.png"},
      {"--frames", "."},
      {"--save-camera", "out.yml"},
      {"--points"},
      {"--edges"},
      {"--matrices"},
  };
  for (const std::vector<std::string>& args : outputs) {
    TempWorkDir dir;
    WriteFile("settings.cfg", "1 0.5 -1 1.5 0 -40 300 300 320 240 0 0 0 0 0 480");
    const CliRun run = RunArgs(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.err.find("0 x 480"), std::string::npos) << args[0] << ": " << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(std::system("ls | grep -qv settings.cfg"), 256) << args[0] << ": a file was written";
  }
}

// The overview the command line must write for a state: drawn directly.
cv::Mat OverviewOf(const ViewerState& state, const Observer& observer, int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  DrawOverview(state, observer, image);
  return image;
}

TEST(CommandLine, OverviewWithItsObserverAndSize) {
  TempWorkDir dir;
  ASSERT_EQ(RunArgs({"--object", "2", "--observer", "120,-10.5,3.25", "--overview-size", "320x200",
                     "--overview", "o.png"})
                .status,
            0);
  ViewerState state;
  ConfigureViewer(state);
  state.m_objectType = 2;
  const cv::Mat written = cv::imread("o.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(written.type(), CV_8UC3);
  EXPECT_TRUE(qvtest::SameImage(written, OverviewOf(state, Observer{120, -10.5, 3.25}, 320, 200)));
}

TEST(CommandLine, FramesFollowTheWalkAndStayInTheirFolder) {
  TempWorkDir dir;
  ASSERT_EQ(mkdir("frames", 0755), 0);
  // A link among the frames' names that points outside: it is replaced, never followed. And a
  // hard link, a second name of a file outside: it is replaced too, never written through.
  WriteFile("outside.png", "not a picture");
  ASSERT_EQ(symlink("../outside.png", "frames/image_0001.png"), 0);
  WriteFile("shared.png", "not a picture either");
  ASSERT_EQ(link("shared.png", "frames/image_0002.png"), 0);
  const CliRun run = RunArgs(
      {"--keys", "Up,Shift+Left", "--object", "3", "--frames", "frames", "--overview", "last.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(qvtest::ReadFile("outside.png"), "not a picture");
  EXPECT_EQ(qvtest::ReadFile("shared.png"), "not a picture either");

  ViewerState state;
  ConfigureViewer(state);
  state.m_objectType = 3;
  const std::vector<std::pair<NavKey, bool>> walk = {{NAV_UP, false}, {NAV_LEFT, true}};
  for (std::size_t i = 0; i <= walk.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    if (i > 0) NavigationStep(state, walk[i - 1].first, walk[i - 1].second);
    ASSERT_TRUE(Refresh(state, nullptr, nullptr));
    const std::string number = "_000" + std::to_string(i) + ".png";
    EXPECT_TRUE(qvtest::SameImage(cv::imread("frames/image" + number, cv::IMREAD_UNCHANGED),
                                  state.m_image));
    EXPECT_TRUE(qvtest::SameImage(cv::imread("frames/overview" + number, cv::IMREAD_UNCHANGED),
                                  OverviewOf(state, kStartObserver, 640, 480)));
  }
  EXPECT_TRUE(qvtest::SameImage(cv::imread("last.png", cv::IMREAD_UNCHANGED),
                                OverviewOf(state, kStartObserver, 640, 480)));
  EXPECT_EQ(std::system("test $(ls frames | wc -l) -eq 6"), 0) << "three frames of each kind";
}

TEST(CommandLine, RefusesALinkAnotherUserPlantedInAStickyFolder) {
  // "--render sticky/x.png" as root, where x.png in a folder like /tmp belongs to another user and
  // points at a file of root's, or "--save-camera sticky/d/x.yml" where d is such a link to a
  // folder of root's: the kernel's link protection would not follow it, nor does the save. One
  // line names the file; the file pointed at is untouched.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user";
  struct Case {
    const char* link;
    const char* points;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"sticky/x.png",
       "../root/x.png",
       {"--render", "sticky/x.png"},
       "quorvista: cannot write the image 'sticky/x.png'\n"},
      {"sticky/d",
       "../root",
       {"--save-camera", "sticky/d/x.yml"},
       "quorvista: the camera could not be saved to 'sticky/d/x.yml'.\n"},
      {"sticky/d",
       "../root",
       {"--frames", "sticky/d"},
       "quorvista: cannot write the image 'sticky/d/image_0000.png'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    TempWorkDir dir;
    ASSERT_EQ(mkdir("sticky", 0755), 0);
    ASSERT_EQ(chmod("sticky", 01777), 0);
    ASSERT_EQ(mkdir("root", 0755), 0);
    for (const char* name : {"root/x.png", "root/x.yml", "root/image_0000.png"}) {
      WriteFile(name, "root's own file");
    }
    ASSERT_EQ(symlink(c.points, c.link), 0);
    ASSERT_EQ(lchown(c.link, 65534, 65534), 0);
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message);
    for (const char* name : {"root/x.png", "root/x.yml", "root/image_0000.png"}) {
      EXPECT_EQ(qvtest::ReadFile(name), "root's own file") << name;
    }
  }
}

// Every file in the working folder (links as "-> target") with its contents.
std::string FolderState() {
  std::string state;
  FILE* listing = popen("find . -mindepth 1 | sort", "r");
  if (listing == nullptr) return "cannot list";
  char line[4096];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::string name(line);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    struct stat info;
    if (lstat(name.c_str(), &info) != 0) continue;
    state += name;
    if (S_ISLNK(info.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(name.c_str(), target, sizeof target);
      state += " -> " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISREG(info.st_mode)) {
      state += ": " + qvtest::ReadFile(name);
    }
    state += "\n";
  }
  pclose(listing);
  return state;
}

TEST(CommandLine, NoOutputWritesAFileTheRunReadsOrThatAnotherOutputWrites) {
  // Which file an output writes is decided by the rule the write itself follows: every link
  // followed, a dangling one to the file it would create, and the frames' entries replaced, not
  // followed. An output that would write a file another output writes, or a link another output's
  // path runs through, or a file the run reads (by its name, a link or a hard link), is a usage
  // error: one line, and not a file written.
  constexpr const char* kCamera =
      "%YAML:1.0\n---\nimage_width: 800\nimage_height: 600\n"
      "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n"
      "   data: [ 500., 0., 400., 0., 510., 300., 0., 0., 1. ]\n"
      "distortion_coefficients: !!opencv-matrix\n   rows: 1\n   cols: 5\n   dt: d\n"
      "   data: [ -0.1, 0.01, 0., 0., 0.002 ]\n";
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {"a dangling link to another output",
       {{"a.png", "b.png"}},
       {"--render", "a.png", "--overview", "b.png"},
       "--render and --overview would both write 'b.png'"},
      {"a dangling link to a dangling link",
       {{"a.png", "c.png"}, {"c.png", "sub/b.png"}},
       {"--render", "a.png", "--lens", "sub/b.png"},
       "--render and --lens would both write 'sub/b.png'"},
      {"a link to the folder",
       {{"here", "."}},
       {"--render", "here/x.png", "--overview", "x.png"},
       "--render and --overview would both write 'x.png'"},
      {"through a link the frames replace",
       {{"a.png", "f/image_0001.png"}, {"f/image_0001.png", "../b.png"}},
       {"--render", "a.png", "--frames", "f", "--keys", "Up"},
       "--render and --frames would both write 'f/image_0001.png'"},
      {"the calibration file read",
       {},
       {"--camera", "cam.yml", "--save-camera", "cam.yml"},
       "--save-camera would write 'cam.yml', which --camera reads"},
      {"the calibration file, by a link",
       {{"l.yml", "cam.yml"}},
       {"--camera", "cam.yml", "--save-camera", "l.yml"},
       "--save-camera would write 'l.yml', which --camera reads"},
      {"the calibration file, by a hard link",
       {},
       {"--camera", "cam.yml", "--save-camera", "hard.yml"},
       "--save-camera would write 'hard.yml', which --camera reads"},
      {"the calibration file read through a link",
       {{"cam.json", "cam.yml"}},
       {"--camera", "cam.json", "--save-camera", "./cam.yml"},
       "--save-camera would write './cam.yml', which --camera reads"},
      {"the calibration file, by the study",
       {{"cam.json", "cam.yml"}},
       {"--camera", "cam.yml", "--study", "cam.json"},
       "--study would write 'cam.json', which --camera reads"},
      {"the settings named",
       {},
       {"--settings", "view.png", "--render", "view.png"},
       "--render would write 'view.png', which --settings reads"},
      {"the settings read by default",
       {{"x.png", "settings.cfg"}},
       {"--lens", "x.png"},
       "--lens would write 'x.png', the settings file the run starts from"},
      {"the model",
       {{"out.png", "sub/../model.obj"}},
       {"--model", "model.obj", "--render", "out.png"},
       "--render would write 'out.png', which --model reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempWorkDir dir;
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("f", 0755), 0);
    WriteFile("cam.yml", kCamera);
    ASSERT_EQ(link("cam.yml", "hard.yml"), 0);
    WriteFile("view.png", "image_width 640\n");
    WriteFile("settings.cfg", "image_width 640\n");
    WriteFile("model.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n");
    for (const auto& [name, points] : c.links) ASSERT_EQ(symlink(points.c_str(), name.c_str()), 0);
    const std::string before = FolderState();
    const CliRun run = RunArgs(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("quorvista: ") + c.message + "\n");
    EXPECT_EQ(FolderState(), before);
  }
}

TEST(CommandLine, CalibrationFilesInAndOutAndTheMatrices) {
  TempWorkDir dir;
  // A camera saved, changed by a file with k3, and read back: --matrices follows each.
  ASSERT_EQ(RunArgs({"--save-camera", "start.yml"}).status, 0);
  const std::string startMatrices = RunArgs({"--matrices"}).out;
  EXPECT_EQ(RunArgs({"--camera", "start.yml", "--matrices"}).out, startMatrices);
  EXPECT_NE(startMatrices.find("\"fold_radius\": null"), std::string::npos) << startMatrices;

  WriteFile("k3.yml",
            "%YAML:1.0\n---\nimage_width: 800\nimage_height: 600\n"
            "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n"
            "   data: [ 500., 0., 400., 0., 510., 300., 0., 0., 1. ]\n"
            "distortion_coefficients: !!opencv-matrix\n   rows: 1\n   cols: 5\n   dt: d\n"
            "   data: [ -0.1, 0.01, 0., 0., 0.002 ]\n");
  // Read as the four-term model, the term it cannot show is named, on one line, and the run goes
  // on.
  const CliRun loaded = RunArgs({"--camera", "k3.yml", "--camera-model", "brown4", "--save-camera",
                                 "saved.yml", "--matrices"});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_NE(loaded.err.find("was loaded without k3"), std::string::npos) << loaded.err;
  EXPECT_EQ(Lines(loaded.err).size(), 1u);
  EXPECT_NE(loaded.out.find("\"K\": [[500, 0, 400], [0, 510, 300], [0, 0, 1]]"), std::string::npos)
      << loaded.out;
  EXPECT_NE(loaded.out.find("\"image_size\": [800, 600]"), std::string::npos) << loaded.out;
  // The saved file holds the camera as loaded, without k3.
  const CliRun again = RunArgs({"--camera", "saved.yml", "--matrices"});
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, loaded.out);
  // The pose stays: the camera file changes only the intrinsics and the image size.
  EXPECT_EQ(loaded.out.substr(loaded.out.find("\"R\"")).substr(0, 200),
            startMatrices.substr(startMatrices.find("\"R\"")).substr(0, 200));
}

TEST(Executable, WritesTheStartViewOfTheOverviewInAnEmptyFolder) {
  TempWorkDir dir;
  const std::string command = std::string("'") + QUORVISTA_EXECUTABLE + "' --overview o.png";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ViewerState state;
  ASSERT_TRUE(StartViewer(state, nullptr, nullptr));
  EXPECT_TRUE(qvtest::SameImage(cv::imread("o.png", cv::IMREAD_UNCHANGED),
                                OverviewOf(state, kStartObserver, 640, 480)));
}

TEST(Executable, AFileSizeLimitIsAFileErrorNotTheEndOfTheProcess) {
  // The picture does not fit in 4 KiB: the program must say so and keep the old file, not be
  // ended by SIGXFSZ half-way through the write.
  TempWorkDir dir;
  WriteFile("out.png", "the old picture");
  const std::string command = std::string("ulimit -f 4; '") + QUORVISTA_EXECUTABLE +
                              "' --overview out.png 2> err.txt; echo $? > status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(qvtest::ReadFile("status.txt"), "1\n");
  EXPECT_EQ(qvtest::ReadFile("err.txt"), "quorvista: cannot write the overview 'out.png'\n");
  EXPECT_EQ(qvtest::ReadFile("out.png"), "the old picture");
  EXPECT_EQ(std::system("test $(ls | wc -l) -eq 3"), 0) << "no temporary file may stay";
}

TEST(Executable, RendersTheStartUpPictureInAnEmptyFolder) {
  TempWorkDir dir;
  const std::string command = std::string("'") + QUORVISTA_EXECUTABLE + "' --render out.png";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const cv::Mat written = cv::imread("out.png", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(written.type(), CV_8UC1);
  ViewerState state;
  ASSERT_TRUE(StartViewer(state, nullptr, nullptr));
  ASSERT_EQ(written.size(), state.m_image.size());
  EXPECT_TRUE(qvtest::SameImage(written, state.m_image));
  EXPECT_EQ(written.at<uchar>(328, 233), 255);
  EXPECT_EQ(written.at<uchar>(224, 260), 255);
}

}  // namespace
