#pragma once
// Dialogs described as data: each control with its kind, id, caption, position and size in dialog
// units and its style flags, listed in template order, which is also the order of the Tab key.
// BuildDialog turns such a table into Qt widgets on a QDialog.
//
// Dialog units are converted to pixels the way Windows does it: from the dialog font's average
// character width (of "A".."Z" and "a".."z") and its character height, a horizontal unit being a
// quarter of the average width and a vertical unit an eighth of the height, rounded to the
// nearest pixel.
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <map>

class QDialog;
class QWidget;

enum class ControlKind {
  kGroupBox,     // a frame with a title; only a visual grouping
  kRadioButton,  // automatic radio button; all radio buttons of a dialog form one group
  kLabel,        // plain left-aligned text, no mnemonic
  kEdit,         // single-line bordered edit box that scrolls its text horizontally
  kPushButton,
  kCheckBox,  // automatic check box
  kIcon,      // the application icon at its natural size
};

// Style flags of a control.
enum ControlFlag : unsigned {
  kTabStop = 1u << 0,        // reached by the Tab key
  kDefaultButton = 1u << 1,  // the dialog's default push button (Enter)
};

// Id of the controls that have none of their own (labels, group boxes, icons).
constexpr int kNoControlId = -1;

// Property name under which every built control carries its id.
constexpr const char* kControlIdProperty = "controlId";

struct ControlTemplate {
  ControlKind kind;
  int id;
  const char* caption;  // nullptr for edit boxes and icons
  int x, y;             // top-left corner, dialog units
  int cx, cy;           // size, dialog units
  unsigned flags;
};

struct DialogTemplate {
  int id;
  const char* caption;
  int cx, cy;     // client area, dialog units
  int pointSize;  // size of the dialog font
  const ControlTemplate* controls;
  int controlCount;
};

// The main dialog (102) and the About box (100).
const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

// The average character width and the character height of a font, in pixels.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// The dialog font: the platform's default sans-serif family at the given size in points.
QFont DialogFont(int pointSize);

DialogBaseUnits BaseUnitsOf(const QFont& font);

// number * numerator / denominator, rounded to the nearest integer with halves away from zero.
int MulDiv(int number, int numerator, int denominator);

// A control rectangle in dialog units as pixels.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// A dialog's client size in dialog units as pixels.
QSize DialogSizeToPixels(const DialogBaseUnits& units, int cx, int cy);

// Builds the template's controls as children of dialog, in template order: sets the dialog font,
// caption and fixed client size, creates each control at its position with its caption, id
// (property kControlIdProperty, and objectName "idc_<id>" for controls with an id) and focus
// policy, chains the tab stops in template order and makes the default push button the default.
// Returns the controls that have an id, by id.
std::map<int, QWidget*> BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate);

// The application icon with its 16 x 16 and 32 x 32 images.
QIcon ApplicationIcon();
