#pragma once
// The window "Lens Model" (the context menu's "Lens Model..."): the lens models of
// geometry/lens_model.h in a list, one line each (name and summary), a box per parameter of the
// chosen model with the parameter's name beside it, and "Apply".
//
// The boxes start with the values of the camera in use: its own model is chosen and shows its
// parameters. brown4 and opencv's first four terms start from the main dialog's k1, k2, p1, p2;
// every other model not in use starts where it is a pinhole (all parameters 0, eucm's beta 1),
// the fisheye at the equidistant lens. What is typed for a model stays while another model is
// chosen, until the camera's lens changes from elsewhere. opencv takes 4, 5, 8, 12 or 14 values:
// a small list beside the model list picks how many boxes it shows.
//
// "Apply" (or Enter in a box) reads every shown box as a whole number (nothing else in the box)
// and checks the lens with CheckLensParameters. A refused lens is said in one line through the
// warn hook, the box to blame (if it is one box) gets the focus with its text selected, and
// nothing else happens; a sound one goes to the apply hook. Like the other windows beside the
// picture it is a window of its own, not a dialog, so the navigation keys walk the camera in it
// too (the arrow keys do not move the list's selection: a click or the first letters of a name
// choose a model). "Fit Lens Model..." opens the window "Fit Lens Model" (the fit hook).
#include <QString>
#include <QWidget>
#include <functional>

#include "geometry/camera_model.h"
#include "geometry/lens_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

constexpr const char* kLensModelWindowTitle = "Lens Model";

class LensModelWindow : public QWidget {
  Q_OBJECT

 public:
  struct Hooks {
    // A lens that CheckLensParameters accepted.
    std::function<void(LensModelId id, int count, const double* params)> apply;
    // A one-line message box.
    std::function<void(const QString& text)> warn;
    // "Fit Lens Model...".
    std::function<void()> fit;
  };

  LensModelWindow(QWidget* parent, Hooks hooks);

  // Takes the lens of the camera in use: its model chosen, its values in the boxes; k holds the
  // main dialog's k1, k2, p1, p2 (brown4's and opencv's start when they are not in use). Without
  // force, nothing changes while the camera's lens is the one taken last, so that what is typed
  // stays through the keys and commands that leave the lens alone.
  void Follow(const CameraModel& camera, const double k[4], bool force);

  // "Apply".
  void Apply();

  // Chooses a model as a click on its line does.
  void SelectModel(LensModelId id);
  LensModelId SelectedModel() const;
  // How many parameter boxes are shown.
  int ShownCount() const;

  QListWidget* ModelList() const { return list_; }
  // The count of opencv's values (hidden for the models that take one count).
  QComboBox* CountBox() const { return countBox_; }
  QLineEdit* ValueBox(int i) const { return boxes_[i]; }
  QLabel* ValueLabel(int i) const { return labels_[i]; }
  QPushButton* ApplyButton() const { return apply_; }
  QPushButton* FitButton() const { return fit_; }

 private:
  // The boxes' texts into the chosen model's store, and back.
  void StoreTexts();
  void ShowModel(LensModelId id);
  void ShowCount(int count);
  void OnRowChanged(int row);
  void OnCountChanged(int index);

  Hooks hooks_;
  QListWidget* list_;
  QLabel* countLabel_;
  QComboBox* countBox_;
  QLabel* labels_[kMaxLensParameters];
  QLineEdit* boxes_[kMaxLensParameters];
  QPushButton* apply_;
  QPushButton* fit_;

  // What each model's boxes hold while another model is chosen, and how many it shows.
  QString texts_[kLensModelCount][kMaxLensParameters];
  int counts_[kLensModelCount] = {};
  LensModelId shown_ = LensModelId::kBrown4;
  // The camera's lens taken last (brown4's values in k1..p2 of followedK_).
  bool followed_ = false;
  LensModel followedLens_;
  double followedK_[4] = {};
  // Set while the window fills its own controls, so that their signals store nothing.
  bool filling_ = false;
};
