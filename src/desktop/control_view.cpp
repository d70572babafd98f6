#include "desktop/control_view.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>
#include <map>
#include <string>

#include "desktop/colors.h"

namespace desktop {

namespace {

// Whether a font family of that name is installed, asked of the font
// database once for each name the controls use.
bool Installed(const std::string& family) {
  static std::map<std::string, bool> known;
  const auto found = known.find(family);
  if (found != known.end()) return found->second;
  const bool installed =
      QFontDatabase::families().contains(QString::fromStdString(family), Qt::CaseInsensitive);
  known.emplace(family, installed);
  return installed;
}

QFont ToQFont(const rt::Font& f, const QFont& base) {
  QFont font = base;
  // The named font where installed, else the default family. A name that
  // is not installed is left out, not given to the font database, which
  // would look it up among its aliases and may find another file of the
  // default family than the default font's.
  QStringList families = base.families();
  const QString name = QString::fromStdString(f.name);
  if (Installed(f.name)) families.prepend(name);
  font.setFamilies(families);
  font.setPointSizeF(f.size > 0 ? f.size : base.pointSizeF());
  font.setBold(f.bold);
  return font;
}

}  // namespace

ControlView::ControlView(const rt::Control& control, QWidget& widget)
    : control_(control), widget_(widget) {}

ControlView::ControlView(const rt::Control& control, QWidget& widget, Colors colors)
    : control_(control), widget_(widget), colors_(colors) {}

void ControlView::ShowShared() {
  const QRect place(qRound(control_.Left), qRound(control_.Top), qRound(control_.Width),
                    qRound(control_.Height));
  if (widget_.geometry() != place) widget_.setGeometry(place);
  if (widget_.testAttribute(Qt::WA_ForceDisabled) == control_.Enabled)
    widget_.setEnabled(control_.Enabled);
  ShowPointer();
  ShowFont();
  ShowColors();
  // Last, so that a widget shown again shows its settings at once.
  if (widget_.isVisibleTo(widget_.parentWidget()) != control_.Visible)
    widget_.setVisible(control_.Visible);
}

void ControlView::ShowPointer() {
  const short pointer = control_.MousePointer;
  if (pointer == shownPointer_) return;
  if (shownPointer_ == rt::kPointerDefault && widget_.testAttribute(Qt::WA_SetCursor))
    ownCursor_ = widget_.cursor();
  shownPointer_ = pointer;
  switch (pointer) {
    case rt::kPointerArrow:
      widget_.setCursor(Qt::ArrowCursor);
      break;
    case rt::kPointerCrosshair:
      widget_.setCursor(Qt::CrossCursor);
      break;
    default:  // the default: the widget's own, or its container's
      if (ownCursor_)
        widget_.setCursor(*ownCursor_);
      else
        widget_.unsetCursor();
      break;
  }
}

void ControlView::ShowFont() {
  const rt::Font& font = control_.font;
  if (font == shownFont_) return;
  shownFont_ = font;
  // No name: the container's font, as the platform's default is.
  if (font.name.empty())
    widget_.setFont(QFont());
  else
    widget_.setFont(
        ToQFont(font, widget_.parentWidget() ? widget_.parentWidget()->font() : widget_.font()));
}

void ControlView::ShowColors() {
  if (!colors_.palette) return;
  const QColor back = colors_.back ? ToQColor(*colors_.back, *colors_.palette) : QColor();
  const QColor fore = colors_.fore ? ToQColor(*colors_.fore, *colors_.palette) : QColor();
  if (back == shownBack_ && fore == shownFore_) return;
  shownBack_ = back;
  shownFore_ = fore;
  QPalette pal = widget_.palette();
  if (back.isValid()) pal.setColor(QPalette::Window, back);
  if (fore.isValid()) pal.setColor(QPalette::WindowText, fore);
  widget_.setPalette(pal);
}

}  // namespace desktop
