#include "ui/matrices_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

MatricesWindow::MatricesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), text_(new QPlainTextEdit(this)) {
  setWindowTitle(QString::fromUtf8(kMatricesWindowTitle));
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  // Room for the widest line (P's rows, the fold statement's) and every line of the text.
  const QFontMetrics metrics(text_->font());
  resize(metrics.horizontalAdvance(QLatin1Char('0')) * 120, metrics.lineSpacing() * 34);
}

void MatricesWindow::ShowMatrices(const CameraMatrices& matrices,
                                  const UndistortedView* undistorted) {
  const QString base = QString::fromStdString(FormatMatricesText(matrices));
  QString text = base;
  if (undistorted != nullptr) {
    text += QString::fromStdString(
        FormatUndistortedText(undistorted->K, undistorted->balance, undistorted->fovScale));
  }
  if (text == shown_) return;
  shown_ = text;
  text_->setPlainText(text);
  if (matrices.folds) {
    // The fold statement ends the text: its first line and every line after it are red.
    QTextBlock block = text_->document()->lastBlock();
    while (block.isValid() && !block.text().startsWith(QStringLiteral("the lens folds"))) {
      block = block.previous();
    }
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    // Up to the end of the matrices' own text: K' after it keeps its colour.
    if (undistorted == nullptr) {
      cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
      cursor.setPosition(base.size() - 1, QTextCursor::KeepAnchor);
    }
    QTextCharFormat red;
    red.setForeground(QColor(200, 0, 0));
    cursor.mergeCharFormat(red);
  }
}
