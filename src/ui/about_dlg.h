#pragma once
// The About box: the application icon, "Quorvista, Version 1.0" and OK, built from its template.
// OK, Enter, Escape and the close box end it.
#include <QDialog>

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // The control of the given id (nullptr when there is none).
  QWidget* Control(int id) const;
};
