#include "desktop/control_widgets.h"

#include <QFont>
#include <QFontDatabase>
#include <map>
#include <string>

#include "desktop/file_list_widget.h"
#include "desktop/label_widget.h"
#include "desktop/picture_box_widget.h"
#include "desktop/shape_widget.h"
#include "desktop/text_box_widget.h"
#include "desktop/tool_button_widget.h"
#include "desktop/zoom_view_widget.h"
#include "runtime/common_dialog.h"
#include "runtime/file_list_box.h"
#include "runtime/picture_box.h"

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
  if (f.name.empty()) return base;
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

template <class W>
ControlWidget Made(W* w, bool focusFrame = false) {
  return {w, w, focusFrame};
}

}  // namespace

ControlWidget MakeControlWidget(rt::Control& control, const rt::Platform& platform,
                                const std::function<void()>& afterEvent, QWidget* parent) {
  switch (control.Kind()) {
    case rt::ControlKind::PictureBox: {
      auto& box = static_cast<rt::PictureBox&>(control);
      auto* w = new PictureBoxWidget(box, parent);
      // A box that takes the focus (a frame) shows it by a frame round it;
      // a disabled one (the canvas) takes none.
      const bool focusable = box.Enabled && box.TabIndex >= 0;
      if (focusable) w->setFocusPolicy(Qt::TabFocus);
      return Made(w, focusable);
    }
    case rt::ControlKind::Image:
      // The zoom view: the image shows the canvas picture, magnified.
      return Made(new ZoomViewWidget(static_cast<rt::Image&>(control), platform.screen, afterEvent,
                                     parent));
    case rt::ControlKind::Shape:
      return Made(new ShapeWidget(static_cast<rt::Shape&>(control), platform.palette, parent));
    case rt::ControlKind::CommandButton:
      return Made(
          new ToolButtonWidget(static_cast<rt::CommandButton&>(control), afterEvent, parent));
    case rt::ControlKind::TextBox:
      return Made(new TextBoxWidget(static_cast<rt::TextBox&>(control), parent));
    case rt::ControlKind::Label: {
      auto& label = static_cast<rt::Label&>(control);
      auto* w = new LabelWidget(label, platform.palette, afterEvent, parent);
      w->setFont(ToQFont(label.font, parent->font()));
      return Made(w);
    }
    case rt::ControlKind::FileListBox:
      return Made(new FileListWidget(static_cast<rt::FileListBox&>(control), afterEvent, parent),
                  true);
    case rt::ControlKind::Form:
    case rt::ControlKind::Menu:
    case rt::ControlKind::Timer:
    case rt::ControlKind::CommonDialog:
      break;
  }
  return {};
}

}  // namespace desktop
