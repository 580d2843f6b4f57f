// A whole key press in the real dialog on the offscreen platform: the key event through the
// application's key filter, the navigation step, the control update, SetPose, Refresh and
// cv::imshow, until the event loop has painted the window "image" (and, with the scene overview
// open, the window "overview" too). The baseline shows the same pictures with a bare cv::imshow
// of each and the same event processing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <opencv2/highgui.hpp>
#include <string>

#include "allocation_counter.h"
#include "geometry/field_of_view.h"
#include "key_press_bench.h"
#include "settings/settings_file.h"
#include "ui/control_ids.h"
#include "ui/overview_window.h"
#include "ui/quorvista_dlg.h"
#include "viewer/viewer.h"

namespace {

// Counts paint events of every widget inside the window "image".
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->window()->windowTitle() == QLatin1String("image")) {
        ++paints;
      }
    }
    return false;
  }
  long paints = 0;
};

void SetBox(CQuorvistaDlg& dialog, int id, const QString& text) {
  if (auto* box = qobject_cast<QLineEdit*>(dialog.Control(id))) box->setText(text);
}

void Press(QWidget* target, int key) {
  QKeyEvent shortcut(QEvent::ShortcutOverride, key, Qt::NoModifier);
  QApplication::sendEvent(target, &shortcut);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The scene a key press redraws: the start-up rectangle, the box with pixel labels (the heaviest
// picture: most of its redraw is OpenCV's text rendering), or the start-up rectangle with the
// window "overview" open beside it.
enum class Scene {
  kStartUp,
  kBoxWithLabels,
  kStartUpWithOverview,
  kBoxCurvedBarrel,  // the box with curved edges, k1 = -0.05
  kBoxCurvedStrong,  // the box with curved edges, k1 = -0.25 (folds inside the image)
  kBoxFisheye,       // the box under a fisheye that sees more than 180 degrees across
};

// The fisheye of kBoxFisheye, with fx = fy = 500 at 1920 x 1080: theta_d = 1.92 at the left and
// right borders, which this lens takes to about 106 degrees off the axis on either side (213
// across), and about 123 degrees at the corners; its domain is the whole sphere but the back.
constexpr double kWideFisheye[4] = {0.02, -0.003, 0.0, 0.0};
constexpr double kWideFisheyeFocal = 500.0;

// The dialog reads its lens model only from the settings file in the working folder at start-up:
// a settings file with the fisheye is written to a folder of its own, which is the working folder
// while the dialog starts.
class FisheyeSettingsFolder {
 public:
  FisheyeSettingsFolder() {
    char pattern[] = "/tmp/qv_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    ViewerState state;
    ApplyLensModel(state, LensModelId::kFisheye, 4, kWideFisheye);
    if (!SaveSettings(state, folder_ + "/" + kSettingsFileName)) return;
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return;
    previous_ = here;
    entered_ = chdir(folder_.c_str()) == 0;
  }
  ~FisheyeSettingsFolder() {
    if (entered_ && chdir(previous_.c_str()) != 0) std::perror("key_press_bench: chdir back");
    if (folder_.empty()) return;
    std::remove((folder_ + "/" + kSettingsFileName).c_str());
    rmdir(folder_.c_str());
  }
  FisheyeSettingsFolder(const FisheyeSettingsFolder&) = delete;
  FisheyeSettingsFolder& operator=(const FisheyeSettingsFolder&) = delete;
  bool Entered() const { return entered_; }

 private:
  std::string folder_;
  std::string previous_;
  bool entered_ = false;
};

// The dialog at the given size, the principal point in the middle; nullptr when the scene cannot
// be set up.
std::unique_ptr<CQuorvistaDlg> StartDialog(int width, int height, Scene scene) {
  auto dialog = std::make_unique<CQuorvistaDlg>();
  const bool fisheye = scene == Scene::kBoxFisheye;
  {
    std::unique_ptr<FisheyeSettingsFolder> settings;
    if (fisheye) {
      settings = std::make_unique<FisheyeSettingsFolder>();
      if (!settings->Entered()) return nullptr;
    }
    dialog->show();
    QApplication::processEvents();
  }
  SetBox(*dialog, kIdcImageWidth, QString::number(width));
  SetBox(*dialog, kIdcImageHeight, QString::number(height));
  SetBox(*dialog, kIdcCx, QString::number(width / 2.0));
  SetBox(*dialog, kIdcCy, QString::number(height / 2.0));
  const double focal = fisheye ? kWideFisheyeFocal : 300.0 * height / 480.0;
  SetBox(*dialog, kIdcFx, QString::number(focal));
  SetBox(*dialog, kIdcFy, QString::number(focal));
  const bool curved = scene == Scene::kBoxCurvedBarrel || scene == Scene::kBoxCurvedStrong;
  if (curved) {
    SetBox(*dialog, kIdcK1, scene == Scene::kBoxCurvedBarrel ? "-0.05" : "-0.25");
  }
  dialog->OnApply();
  if (curved) {
    static_cast<QAbstractButton*>(dialog->Control(kIdcBox))->click();
    dialog->ToggleCurvedEdges();
  }
  if (fisheye) {
    const CameraModel& camera = dialog->State().m_camera;
    if (camera.lens.id != LensModelId::kFisheye ||
        !(FieldOfViewAnglesOf(camera, width, height).horizontal > 180.0)) {
      dialog->close();
      return nullptr;
    }
    static_cast<QAbstractButton*>(dialog->Control(kIdcBox))->click();
  }
  if (scene == Scene::kBoxWithLabels) {
    static_cast<QAbstractButton*>(dialog->Control(kIdcBox))->click();
    static_cast<QAbstractButton*>(dialog->Control(kIdcShowPixelCoord))->click();
  }
  if (scene == Scene::kStartUpWithOverview) dialog->ToggleOverview();
  dialog->Control(kIdcCamX)->setFocus();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  return dialog;
}

// Times step(left) followed by the event processing that paints the window "image", alternating
// left and right, after one warm-up of each; reports paints and operator new calls per step and
// closes the dialog afterwards.
template <typename Step>
void MeasureShowing(benchmark::State& bench, std::unique_ptr<CQuorvistaDlg> dialog, Step step) {
  PaintCounter counter;
  qApp->installEventFilter(&counter);
  for (bool left : {true, false}) {  // every buffer gets its size
    step(left);
    QApplication::processEvents();
  }
  const long paintsBefore = counter.paints;
  const std::size_t allocationsBefore = AllocationCount();
  bool left = true;
  for (auto _ : bench) {
    step(left);
    QApplication::processEvents();
    left = !left;
  }
  bench.counters["paints"] =
      benchmark::Counter(double(counter.paints - paintsBefore) / bench.iterations());
  bench.counters["allocs"] =
      benchmark::Counter(double(AllocationCount() - allocationsBefore) / bench.iterations());
  qApp->removeEventFilter(&counter);
  dialog->close();
  cv::destroyAllWindows();
  QApplication::processEvents();
}

void KeyPress(benchmark::State& bench, int width, int height, Scene scene) {
  auto dialog = StartDialog(width, height, scene);
  if (!dialog) {
    bench.SkipWithError("the scene could not be set up");
    return;
  }
  QWidget* focus = dialog->Control(kIdcCamX);
  MeasureShowing(bench, std::move(dialog),
                 [focus](bool left) { Press(focus, left ? Qt::Key_Left : Qt::Key_Right); });
}

void BareImshow(benchmark::State& bench, int width, int height, Scene scene) {
  // The pictures a Left and a Right press show, drawn once by the real dialog.
  auto dialog = StartDialog(width, height, scene);
  if (!dialog) {
    bench.SkipWithError("the scene could not be set up");
    return;
  }
  QWidget* focus = dialog->Control(kIdcCamX);
  Press(focus, Qt::Key_Left);
  const cv::Mat pictureA = dialog->State().m_image.clone();
  const cv::Mat overviewA = dialog->Overview().Picture().clone();
  Press(focus, Qt::Key_Right);
  const cv::Mat pictureB = dialog->State().m_image.clone();
  const cv::Mat overviewB = dialog->Overview().Picture().clone();
  QApplication::processEvents();
  const bool overview = scene == Scene::kStartUpWithOverview;
  MeasureShowing(bench, std::move(dialog), [&](bool left) {
    cv::imshow("image", left ? pictureA : pictureB);
    if (overview) cv::imshow("overview", left ? overviewA : overviewB);
  });
}

constexpr Scene kStart = Scene::kStartUp;
constexpr Scene kBox = Scene::kBoxWithLabels;
constexpr Scene kOverview = Scene::kStartUpWithOverview;
void BM_KeyPress_640x480(benchmark::State& s) { KeyPress(s, 640, 480, kStart); }
void BM_BareImshow_640x480(benchmark::State& s) { BareImshow(s, 640, 480, kStart); }
void BM_KeyPress_1920x1080(benchmark::State& s) { KeyPress(s, 1920, 1080, kStart); }
void BM_BareImshow_1920x1080(benchmark::State& s) { BareImshow(s, 1920, 1080, kStart); }
void BM_KeyPress_3840x2160(benchmark::State& s) { KeyPress(s, 3840, 2160, kStart); }
void BM_BareImshow_3840x2160(benchmark::State& s) { BareImshow(s, 3840, 2160, kStart); }
void BM_KeyPressBoxLabels_640x480(benchmark::State& s) { KeyPress(s, 640, 480, kBox); }
void BM_BareImshowBoxLabels_640x480(benchmark::State& s) { BareImshow(s, 640, 480, kBox); }
void BM_KeyPressBoxLabels_1920x1080(benchmark::State& s) { KeyPress(s, 1920, 1080, kBox); }
void BM_BareImshowBoxLabels_1920x1080(benchmark::State& s) { BareImshow(s, 1920, 1080, kBox); }
void BM_KeyPressOverview_1920x1080(benchmark::State& s) { KeyPress(s, 1920, 1080, kOverview); }
constexpr Scene kCurved = Scene::kBoxCurvedBarrel;
constexpr Scene kCurvedStrong = Scene::kBoxCurvedStrong;
void BM_KeyPressCurved_1920x1080(benchmark::State& s) { KeyPress(s, 1920, 1080, kCurved); }
void BM_BareImshowCurved_1920x1080(benchmark::State& s) { BareImshow(s, 1920, 1080, kCurved); }
void BM_KeyPressCurvedStrong_1920x1080(benchmark::State& s) {
  KeyPress(s, 1920, 1080, kCurvedStrong);
}
void BM_BareImshowCurvedStrong_1920x1080(benchmark::State& s) {
  BareImshow(s, 1920, 1080, kCurvedStrong);
}
void BM_BareImshowOverview_1920x1080(benchmark::State& s) { BareImshow(s, 1920, 1080, kOverview); }
constexpr Scene kFisheye = Scene::kBoxFisheye;
void BM_KeyPressFisheye_1920x1080(benchmark::State& s) { KeyPress(s, 1920, 1080, kFisheye); }
void BM_BareImshowFisheye_1920x1080(benchmark::State& s) { BareImshow(s, 1920, 1080, kFisheye); }

}  // namespace

BENCHMARK(BM_KeyPress_640x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshow_640x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPress_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshow_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPress_3840x2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshow_3840x2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPressBoxLabels_640x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshowBoxLabels_640x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPressBoxLabels_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshowBoxLabels_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPressOverview_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshowOverview_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPressCurved_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshowCurved_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPressCurvedStrong_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshowCurvedStrong_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPressFisheye_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImshowFisheye_1920x1080)->Unit(benchmark::kMicrosecond);

std::unique_ptr<QApplication> MakeBenchApplication(int& argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QApplication>(argc, argv);
}
