// The dialog's model commands: "Load Model..." and "Fit Model to Unit Box".
#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <string>

#include "model/model_file.h"
#include "ui/control_ids.h"
#include "ui/quorvista_dlg.h"

void CQuorvistaDlg::LoadModel(const QString& path) {
  // Read into a local first, so that a file that fails leaves the model in use and the picture as
  // they were and only the warning appears.
  WireModel loaded;
  std::string message;
  if (!ReadModelFile(QFile::encodeName(path).toStdString(), loaded, message)) {
    Warn(Sentence(message));
    return;
  }
  // As a click on an object's radio button: the boxes are taken over first.
  UpdateData(true);
  // The fit chosen in the menu is applied before the model enters the state, so the first picture
  // of it already follows that choice.
  FitModelToUnitBox(loaded, m_modelFit);
  m_state.m_model = std::move(loaded);
  m_state.m_showModel = true;
  UpdateModelNotes();
  Refresh();
}

void CQuorvistaDlg::OnLoadModel() {
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("Load Model"), QString(),
      QStringLiteral("Models (*.obj *.xyz *.csv *.txt);;OBJ files (*.obj);;Point lists (*.xyz "
                     "*.csv *.txt);;All files (*)"));
  if (!path.isEmpty()) LoadModel(path);
}

void CQuorvistaDlg::SetModelFit(bool fit) {
  m_modelFit = fit;
  // The choice is kept even with no model loaded, for LoadModel to apply; a model already in that
  // form, or one without points, is not worked over again.
  if (m_state.m_model.fitted == fit || m_state.m_model.object.numPoints == 0) return;
  FitModelToUnitBox(m_state.m_model, fit);
  if (m_state.m_showModel) Refresh();
}

void CQuorvistaDlg::UpdateModelNotes() {
  const WireModel* model = ShownModel(m_state);
  QString note;
  if (model != nullptr && !ModelLabelled(*model)) {
    note = QStringLiteral("No labels: the model %1 has %2 points, labels are drawn for at most %3.")
               .arg(QString::fromStdString(model->name))
               .arg(model->object.numPoints)
               .arg(kMaxLabelledPoints);
  }
  // An empty note clears the tooltip an earlier model left.
  for (int id : {kIdcShowPixelCoord, kIdcShowWorldCoord}) {
    if (QWidget* box = Control(id)) box->setToolTip(note);
  }
}
