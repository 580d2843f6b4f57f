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

void MatricesWindow::ShowMatrices(const CameraMatrices& matrices) {
  const QString text = QString::fromStdString(FormatMatricesText(matrices));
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
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextCharFormat red;
    red.setForeground(QColor(200, 0, 0));
    cursor.mergeCharFormat(red);
  }
}
