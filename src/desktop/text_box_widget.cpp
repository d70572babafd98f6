#include "desktop/text_box_widget.h"

#include "desktop/dialog_host.h"

namespace desktop {

TextBoxWidget::TextBoxWidget(rt::TextBox& box, QWidget* parent)
    : QLineEdit(parent), ControlView(box, *this), box_(box) {
  setText(QString::fromStdString(box.Text));
  // What the user types is the control's text, and what the widget shows.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    box_.Text = text.toStdString();
    AlreadyShown();
  });
}

void TextBoxWidget::Sync() {
  const QString text = QString::fromStdString(box_.Text);
  if (this->text() != text) setText(text);
}

void TextBoxWidget::contextMenuEvent(QContextMenuEvent* e) {
  EnsureGermanTranslations();
  QLineEdit::contextMenuEvent(e);
}

}  // namespace desktop
