/*
 * Edits one lens model at a time as text and hands the checked numbers to a hook. A single set of
 * boxes serves every model: texts_ and counts_ hold a row per model, and shown_ says whose row is
 * in the boxes. On a change of row the boxes are stored under the old shown_ before ShowModel
 * loads the new row, so that order must stay. Follow refills all rows from the camera and calls
 * ShowModel itself, while filling_ mutes the list and count handlers. Apply reads the visible
 * boxes, not texts_.
 */
#include "ui/lens_model_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "geometry/lens_projection.h"
#include "settings/number_text.h"

namespace {

// The parameter boxes stand in pairs, as k1 k2 / p1 p2 / k3 k4 ...
constexpr int kBoxesPerRow = 2;

// The list row, the id's number and the first index of texts_ and counts_ are one and the same, so
// the ids must run from 0 to kLensModelCount - 1 without gaps.
LensModelId ModelOfRow(int row) { return static_cast<LensModelId>(row); }
int RowOf(LensModelId id) { return static_cast<int>(id); }

// The shortest of "%.15g" and "%.17g" that reads back to the same double, so that a value shows
// as it was typed and "Apply" without an edit keeps the lens bit for bit.
QString ValueText(double value) {
  const std::string shorter = FormatDouble15(value);
  double back = 0.0;
  // 0.1 reads back equal from "0.1" and stays short. The sum 0.1 + 0.2 gives "0.3" at 15 digits,
  // which reads back as another double, so it is shown with 17 digits as 0.30000000000000004.
  if (ScanDouble(shorter.c_str(), shorter.size(), back) == shorter.size() && back == value) {
    return QString::fromStdString(shorter);
  }
  return QString::fromStdString(FormatDouble17(value));
}

// The whole text (blanks around it aside) as one number; false for anything else.
bool ReadValue(const QString& text, double& value) {
  const QByteArray bytes = text.trimmed().toUtf8();
  if (bytes.isEmpty()) return false;
  double parsed = 0.0;
  const std::size_t size = static_cast<std::size_t>(bytes.size());
  // The scan must use up every byte: "1.5 mm" stops early and is refused. value is written only on
  // success.
  if (ScanDouble(bytes.constData(), size, parsed) != size) return false;
  value = parsed;
  return true;
}

// The start of a model that is not in use: the pinhole it reduces to (omni, ds, eucm and fov),
// the equidistant fisheye, or no distortion.
double StartValue(LensModelId id, int i) { return id == LensModelId::kEucm && i == 1 ? 1.0 : 0.0; }

// Upper-cases the first letter for the message box; the test for empty guards the access to
// sentence[0].
QString Sentence(const std::string& message) {
  QString sentence = QString::fromStdString(message);
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  return sentence;
}

}  // namespace

LensModelWindow::LensModelWindow(QWidget* parent, Hooks hooks)
    : QWidget(parent, Qt::Window),
      hooks_(std::move(hooks)),
      list_(new QListWidget(this)),
      countLabel_(new QLabel(QStringLiteral("values"), this)),
      countBox_(new QComboBox(this)),
      apply_(new QPushButton(QStringLiteral("Apply"), this)),
      fit_(new QPushButton(QStringLiteral("Fit Lens Model..."), this)) {
  setWindowTitle(QString::fromUtf8(kLensModelWindowTitle));
  for (int row = 0; row < kLensModelCount; ++row) {
    const LensModelInfo& info = LensModelInfoOf(ModelOfRow(row));
    list_->addItem(QStringLiteral("%1: %2").arg(QString::fromUtf8(info.name),
                                                QString::fromUtf8(info.summary)));
  }
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Every line visible without scrolling, and as wide as the longest.
  list_->setMinimumWidth(list_->sizeHintForColumn(0) + 2 * list_->frameWidth() + 8);
  // Row 0's height stands for all rows, and the hints are measured from the items, so the list
  // must be filled before this point.
  list_->setFixedHeight(list_->sizeHintForRow(0) * kLensModelCount + 2 * list_->frameWidth());

  auto* grid = new QGridLayout;
  for (int i = 0; i < kMaxLensParameters; ++i) {
    labels_[i] = new QLabel(this);
    boxes_[i] = new QLineEdit(this);
    boxes_[i]->setObjectName(QStringLiteral("lens_value_%1").arg(i));
    labels_[i]->setBuddy(boxes_[i]);
    const int row = i / kBoxesPerRow;
    // A pair takes four grid columns, label and box twice. Box 3 lands in row 1 with its label in
    // column 2 and itself in column 3.
    const int column = (i % kBoxesPerRow) * 2;
    grid->addWidget(labels_[i], row, column, Qt::AlignRight);
    grid->addWidget(boxes_[i], row, column + 1);
    connect(boxes_[i], &QLineEdit::returnPressed, this, &LensModelWindow::Apply);
  }
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(countLabel_);
  countRow->addWidget(countBox_);
  countRow->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(fit_);
  buttons->addStretch();
  buttons->addWidget(apply_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(countRow);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
  // The window follows its layout's size hint, so it grows and shrinks as boxes and the count row
  // are shown or hidden, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  for (int row = 0; row < kLensModelCount; ++row) {
    const LensModelId id = ModelOfRow(row);
    counts_[row] = LensModelInfoOf(id).counts[0];
    // Texts are set past the default count too; otherwise a larger count would reveal empty boxes,
    // which Apply refuses.
    for (int i = 0; i < kMaxLensParameters; ++i) texts_[row][i] = ValueText(StartValue(id, i));
  }
  // Tab goes from the list through the count and the boxes to "Apply".
  QWidget::setTabOrder(list_, countBox_);
  QWidget::setTabOrder(countBox_, boxes_[0]);
  for (int i = 1; i < kMaxLensParameters; ++i) QWidget::setTabOrder(boxes_[i - 1], boxes_[i]);
  QWidget::setTabOrder(boxes_[kMaxLensParameters - 1], apply_);
  QWidget::setTabOrder(apply_, fit_);

  connect(list_, &QListWidget::currentRowChanged, this, &LensModelWindow::OnRowChanged);
  // Qt 5 overloads this signal, so the int form has to be picked explicitly.
  connect(countBox_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &LensModelWindow::OnCountChanged);
  connect(apply_, &QPushButton::clicked, this, &LensModelWindow::Apply);
  connect(fit_, &QPushButton::clicked, this, [this] {
    if (hooks_.fit) hooks_.fit();
  });
  // The boxes are still empty here. Without filling_, the row signal would store those empty texts
  // over the start values of the shown model. Row 0 must be kBrown4 for the list and the boxes to
  // agree.
  filling_ = true;
  list_->setCurrentRow(0);
  filling_ = false;
  ShowModel(LensModelId::kBrown4);
}

// Returns early when the lens and k1, k2, p1, p2 of the camera equal those taken last. k is not
// part of that comparison, so a change in k alone needs force to reach the boxes.
void LensModelWindow::Follow(const CameraModel& camera, const double k[4], bool force) {
  const LensModel& lens = camera.lens;
  bool same = followed_ && followedLens_.id == lens.id && followedLens_.count == lens.count;
  for (int i = 0; same && i < lens.count; ++i) same = followedLens_.params[i] == lens.params[i];
  same = same && followedK_[0] == camera.k1 && followedK_[1] == camera.k2 &&
         followedK_[2] == camera.p1 && followedK_[3] == camera.p2;
  if (same && !force) return;
  followed_ = true;
  followedLens_ = lens;
  followedK_[0] = camera.k1;
  followedK_[1] = camera.k2;
  followedK_[2] = camera.p1;
  followedK_[3] = camera.p2;

  for (int row = 0; row < kLensModelCount; ++row) {
    const LensModelId id = ModelOfRow(row);
    counts_[row] = LensModelInfoOf(id).counts[0];
    for (int i = 0; i < kMaxLensParameters; ++i) {
      // Index 4 and above of opencv fall back to the start value, since k has only four entries.
      const bool fourTerms = id == LensModelId::kBrown4 || id == LensModelId::kOpenCV;
      texts_[row][i] = ValueText(fourTerms && i < 4 ? k[i] : StartValue(id, i));
    }
  }
  double params[kMaxLensParameters] = {};
  // Runs after the loop so that the camera's own values replace the start values in its model's
  // row, even where that row was just filled from k.
  const int count = LensParameters(camera, params);
  const LensModelId id = camera.lens.id;
  counts_[RowOf(id)] = count;
  for (int i = 0; i < count; ++i) texts_[RowOf(id)][i] = ValueText(params[i]);
  // Without filling_, OnRowChanged would store the old box texts over the rows just filled.
  // ShowModel is called directly because the list sends no signal when the row stays the same.
  filling_ = true;
  list_->setCurrentRow(RowOf(id));
  filling_ = false;
  ShowModel(id);
}

// filling_ is left unset on purpose: the signal runs OnRowChanged, which saves the typed texts
// first. Choosing the current row does nothing.
void LensModelWindow::SelectModel(LensModelId id) { list_->setCurrentRow(RowOf(id)); }

LensModelId LensModelWindow::SelectedModel() const { return shown_; }

int LensModelWindow::ShownCount() const { return counts_[RowOf(shown_)]; }

void LensModelWindow::StoreTexts() {
  // Hidden boxes are stored as well, so values beyond a smaller count survive a visit to another
  // model.
  for (int i = 0; i < kMaxLensParameters; ++i) texts_[RowOf(shown_)][i] = boxes_[i]->text();
}

void LensModelWindow::OnRowChanged(int row) {
  if (filling_ || row < 0 || row >= kLensModelCount) return;
  StoreTexts();
  ShowModel(ModelOfRow(row));
}

void LensModelWindow::OnCountChanged(int index) {
  if (filling_ || index < 0) return;
  const int count = countBox_->itemData(index).toInt();
  counts_[RowOf(shown_)] = count;
  // Only visibility changes, so going from 14 values to 5 and back brings the typed texts back.
  ShowCount(count);
}

void LensModelWindow::ShowModel(LensModelId id) {
  shown_ = id;
  const LensModelInfo& info = LensModelInfoOf(id);
  // Filling an empty combo box selects its first item and signals it. Unmuted, OnCountChanged
  // would overwrite the stored count before it is looked up below.
  filling_ = true;
  countBox_->clear();
  for (int c : info.counts) {
    // A zero marks an unused slot in the model's list of counts.
    if (c != 0) countBox_->addItem(QString::number(c), c);
  }
  countBox_->setCurrentIndex(countBox_->findData(counts_[RowOf(id)]));
  filling_ = false;
  const bool choice = countBox_->count() > 1;
  countLabel_->setVisible(choice);
  countBox_->setVisible(choice);
  for (int i = 0; i < kMaxLensParameters; ++i) {
    const char* name = info.parameterNames[i];
    labels_[i]->setText(name != nullptr ? QString::fromUtf8(name) : QString());
    boxes_[i]->setText(texts_[RowOf(id)][i]);
    // setText leaves the cursor at the end, which would scroll a long number's leading digits out
    // of sight.
    boxes_[i]->setCursorPosition(0);
  }
  ShowCount(counts_[RowOf(id)]);
}

void LensModelWindow::ShowCount(int count) {
  for (int i = 0; i < kMaxLensParameters; ++i) {
    labels_[i]->setVisible(i < count);
    boxes_[i]->setVisible(i < count);
  }
}

void LensModelWindow::Apply() {
  const LensModelId id = shown_;
  const LensModelInfo& info = LensModelInfoOf(id);
  const int count = ShownCount();
  double params[kMaxLensParameters] = {};
  // Reports one refusal; box -1 means that no single box is to blame and the focus stays where it
  // is.
  auto refuse = [this](int box, const std::string& message) {
    if (hooks_.warn) hooks_.warn(Sentence(message));
    if (box >= 0) {
      boxes_[box]->setFocus(Qt::OtherFocusReason);
      boxes_[box]->selectAll();
    }
  };
  for (int i = 0; i < count; ++i) {
    if (!ReadValue(boxes_[i]->text(), params[i])) {
      refuse(i, std::string("the lens model ") + info.name + "'s " + info.parameterNames[i] +
                    " is not a number");
      return;
    }
  }
  std::string message;
  if (!CheckLensParameters(id, count, params, message)) {
    // The message names the parameter to blame; its box is the first whose name it holds.
    int blamed = -1;
    for (int i = 0; i < count && blamed < 0; ++i) {
      // The leading "'s " and the closing space make this match a whole name, so k1 would not
      // match inside "'s k12 ". It depends on the wording of CheckLensParameters; with no match
      // only the warning appears.
      const std::string name = std::string("'s ") + info.parameterNames[i] + " ";
      if (message.find(name) != std::string::npos) blamed = i;
    }
    refuse(blamed, message);
    return;
  }
  if (hooks_.apply) hooks_.apply(id, count, params);
}
