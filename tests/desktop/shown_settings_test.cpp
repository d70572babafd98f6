// What the core's controls show reaches their widgets: every shown setting
// of every kind of control, set in the core and read back from the widget,
// and the widgets stacked as the platform stacks its controls.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/application.h"
#include "desktop/main_window.h"
#include "window/frm_quillet.h"

namespace {

// Each check builds a real window on a fresh form, changes a control in the core, has SyncAll
// carry the change over and reads the result back from the Qt widget. The settings are a table of
// closure pairs, one to change the core and one to inspect the widget, which a single test walks
// through. SyncAll has to run between the two, since the widget is only compared after a sync. A
// second test leaves the settings alone and compares the stacking of sibling widgets with the
// order in which the form made its controls.
struct Window {
  Window() : win(form) {
    win.show();
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
    // cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
  }
  // The order of these members matters: the form is built on the platform and the window on the
  // form, and destruction runs the other way, so the window goes first.
  desktop::DesktopPlatform platform;
  window::frmQuillet form{platform};
  desktop::MainWindow win;
};

// One setting of one control: what the core is given, and whether its
// widget shows it.
struct Setting {
  std::string name;
  // `set` may render on the way (SyncAll), to set a value back.
  std::function<void(window::frmQuillet&, desktop::MainWindow&)> set;
  // Called after the sync, with the window const; the form is passed along because widgets are
  // looked up by their core control.
  std::function<bool(window::frmQuillet&, const desktop::MainWindow&)> shown;
};

// The point is in the widget's own coordinates. grab() paints child widgets too, so a point under
// a child gives the child's colour.
QRgb Pixel(QWidget* w, QPoint at) {
  return w->grab().toImage().pixel(at);
}

// The settings that every control has, for one control of a kind.
std::vector<Setting> SharedSettings(const std::string& name,
                                    std::function<rt::Control&(window::frmQuillet&)> of) {
  using F = window::frmQuillet;
  using W = desktop::MainWindow;
  // Looks the widget up anew at each call, since each setting runs on its own form and window.
  // `of` is captured by copy because the closures outlive this function.
  const auto widget = [of](F& f, const W& w) { return w.Widget(of(f)); };
  return {
      {name + ".Left", [of](F& f, W&) { of(f).Left = 300; },
       [widget](F& f, const W& w) { return widget(f, w)->x() == 300; }},
      {name + ".Top", [of](F& f, W&) { of(f).Top = 200; },
       [widget](F& f, const W& w) { return widget(f, w)->y() == 200; }},
      {name + ".Width", [of](F& f, W&) { of(f).Width = 41; },
       [widget](F& f, const W& w) { return widget(f, w)->width() == 41; }},
      {name + ".Height", [of](F& f, W&) { of(f).Height = 33; },
       [widget](F& f, const W& w) { return widget(f, w)->height() == 33; }},
      {name + ".Visible = false",
       [of](F& f, W& w) {
         // Shown and synced first, so that hiding is a real change even for a control that starts
         // out hidden.
         of(f).Visible = true;
         w.SyncAll();
         of(f).Visible = false;
       },
       [widget](F& f, const W& w) {
         // isVisibleTo asks about the widget relative to its parent, so a hidden ancestor further
         // up does not affect the answer.
         QWidget* v = widget(f, w);
         return !v->isVisibleTo(v->parentWidget());
       }},
      {name + ".Visible = true",
       [of](F& f, W& w) {
         of(f).Visible = false;
         w.SyncAll();
         of(f).Visible = true;
       },
       [widget](F& f, const W& w) {
         QWidget* v = widget(f, w);
         return v->isVisibleTo(v->parentWidget());
       }},
      {name + ".Enabled", [of](F& f, W&) { of(f).Enabled = false; },
       [widget](F& f, const W& w) { return !widget(f, w)->isEnabled(); }},
      {name + ".MousePointer", [of](F& f, W&) { of(f).MousePointer = rt::kPointerCrosshair; },
       [widget](F& f, const W& w) { return widget(f, w)->cursor().shape() == Qt::CrossCursor; }},
      {name + ".MousePointer back to the default",
       [of](F& f, W& w) {
         // The crosshair has to reach the widget first; otherwise the check for "not a cross"
         // would pass on a widget that never changed.
         of(f).MousePointer = rt::kPointerCrosshair;
         w.SyncAll();
         of(f).MousePointer = rt::kPointerDefault;
       },
       [widget](F& f, const W& w) { return widget(f, w)->cursor().shape() != Qt::CrossCursor; }},
      {name + ".font",
       [of](F& f, W&) {
         of(f).font = rt::Font{"DejaVu Sans", 14.0f, true};
       },
       [widget](F& f, const W& w) {
         // 14 is exact in both float and double, so comparing with == is sound here.
         const QFont font = widget(f, w)->font();
         return font.pointSizeF() == 14.0 && font.bold();
       }},
  };
}

// Only builds the table; no form exists yet, which is why controls are named by functions and not
// by references.
std::vector<Setting> AllSettings() {
  using F = window::frmQuillet;
  using W = desktop::MainWindow;
  std::vector<Setting> all;
  const auto add = [&all](std::vector<Setting> more) {
    for (Setting& s : more) all.push_back(std::move(s));
  };
  // One control of each kind the window has.
  add(SharedSettings("Command1(3)", [](F& f) -> rt::Control& { return f.Command1(3); }));
  add(SharedSettings("Text3", [](F& f) -> rt::Control& { return f.Text3; }));
  add(SharedSettings("Label1", [](F& f) -> rt::Control& { return f.Label1; }));
  add(SharedSettings("Label3", [](F& f) -> rt::Control& { return f.Label3; }));
  add(SharedSettings("PicFrame", [](F& f) -> rt::Control& { return f.PicFrame; }));
  add(SharedSettings("Image1", [](F& f) -> rt::Control& { return f.Image1; }));
  add(SharedSettings("shpArea", [](F& f) -> rt::Control& { return f.shpArea; }));
  add(SharedSettings("File1", [](F& f) -> rt::Control& { return f.File1; }));

  // What each kind has of its own.
  const QColor green(0, 255, 0), blue(0, 0, 255);
  add({
      {"Command1(3).Caption", [](F& f, W&) { f.Command1(3).Caption = "Füllen"; },
       [](F& f, const W& w) {
         // The ü is two bytes in UTF-8, so a caption widened byte by byte would have seven
         // characters instead of six and fail.
         return w.Button(f.Command1(3))->text() == QStringLiteral("Füllen");
       }},
      {"Text3.Text", [](F& f, W&) { f.Text3.Text = "C:\\Bilder"; },
       [](F& f, const W& w) { return w.TextBox(f.Text3)->text() == QStringLiteral("C:\\Bilder"); }},
      {"Label1.Caption", [](F& f, W&) { f.Label1.Caption = "Stift"; },
       [](F& f, const W& w) { return w.Swatch(f.Label1)->text() == "Stift"; }},
      {"Label1.BackColor", [](F& f, W&) { f.Label1.BackColor = 0x00FF00; },
       [green](F& f, const W& w) {
         return w.Widget(f.Label1)->palette().color(QPalette::Window) == green;
       }},
      {"Label1.ForeColor", [](F& f, W&) { f.Label1.ForeColor = 0x00FFFF; },
       [](F& f, const W& w) {
         // Core colours keep red in the lowest byte: 0x00FFFF is red FF, green FF, blue 00, hence
         // QColor(255, 255, 0).
         return w.Widget(f.Label1)->palette().color(QPalette::WindowText) == QColor(255, 255, 0);
       }},
      {"Label1.BorderStyle", [](F& f, W&) { f.Label1.BorderStyle = 0; },
       [](F& f, const W& w) { return w.Swatch(f.Label1)->contentsMargins().left() == 0; }},
      {"PicFrame.BackColor", [](F& f, W&) { f.PicFrame.BackColor = 0x00FF00; },
       [green](F& f, const W& w) {
         QWidget* frame = w.Widget(f.PicFrame);
         // Beside the zoom view, which covers most of the frame.
         return frame->palette().color(QPalette::Window) == green &&
                Pixel(frame, {frame->width() - 10, 10}) == green.rgb();
       }},
      {"PicFrame.BorderStyle", [](F& f, W&) { f.PicFrame.BorderStyle = 0; },
       [](F& f, const W& w) {
         QWidget* frame = w.Widget(f.PicFrame);
         return Pixel(frame, {frame->width() - 1, 0}) == QColor(0x80, 0x80, 0x80).rgb();
       }},
      {"shpArea.BackColor",
       [](F& f, W&) {
         f.shpArea.Visible = true;
         f.shpArea.BackStyle = 1;
         // A solid fill would cover the centre, where the back colour is probed.
         f.shpArea.FillStyle = rt::kFillTransparent;  // the marker's is solid
         f.shpArea.BackColor = 0x00FF00;
       },
       [green](F& f, const W& w) {
         // The palette shows that the colour was handed over, the centre pixel that it is painted.
         QWidget* shape = w.Widget(f.shpArea);
         return shape->palette().color(QPalette::Window) == green &&
                Pixel(shape, {shape->width() / 2, shape->height() / 2}) == green.rgb();
       }},
      {"shpArea.FillColor",
       [](F& f, W&) {
         f.shpArea.Visible = true;
         f.shpArea.FillStyle = rt::kFillSolid;
         // Blue is the top byte in the core's order, so this is QColor(0, 0, 255).
         f.shpArea.FillColor = 0xFF0000;
       },
       [blue](F& f, const W& w) {
         QWidget* shape = w.Widget(f.shpArea);
         return Pixel(shape, {shape->width() / 2, shape->height() / 2}) == blue.rgb();
       }},
      {"shpArea.BorderColor",
       [](F& f, W&) {
         f.shpArea.Visible = true;
         f.shpArea.BorderStyle = 1;
         f.shpArea.BorderColor = 0x00FF00;
       },
       [green](F& f, const W& w) {
         // The corner pixel belongs to the outline, while the fill checks probe the centre.
         return Pixel(w.Widget(f.shpArea), {0, 0}) == green.rgb();
       }},
  });
  return all;
}

TEST(ShownSettings, EverySettingOfEveryKindReachesItsWidget) {
  for (const Setting& setting : AllSettings()) {
    SCOPED_TRACE(setting.name);
    // A new window for each setting, so that no value left by an earlier one can make a later
    // check pass.
    Window w;
    setting.set(w.form, w.win);
    EXPECT_TRUE(w.win.SyncAll());
    EXPECT_TRUE(setting.shown(w.form, w.win)) << setting.name << " is not shown";
  }
}

TEST(ShownSettings, ControlsWithoutAWindowLieBelowThoseWithOneEachInTheOrderMade) {
  Window w;
  const std::vector<rt::Control*> made = w.form.Controls();
  const auto windowed = [](const rt::Control* c) {
    return c->Kind() != rt::ControlKind::Label && c->Kind() != rt::ControlKind::Shape &&
           c->Kind() != rt::ControlKind::Image;
  };
  // A widget's place among its siblings, lowest first.
  const auto level = [&w](const rt::Control* c) {
    // Qt keeps sibling widgets in children() in stacking order, the topmost last, so a higher
    // index means further up.
    QWidget* widget = w.win.Widget(*c);
    return widget->parentWidget()->children().indexOf(widget);
  };
  // Timers and common dialogs are left out of the comparison of levels.
  const auto shows = [](const rt::Control* c) {
    return c->Kind() != rt::ControlKind::Timer && c->Kind() != rt::ControlKind::CommonDialog;
  };
  for (std::size_t a = 0; a < made.size(); ++a) {
    for (std::size_t b = a + 1; b < made.size(); ++b) {
      const rt::Control* first = made[a];
      const rt::Control* later = made[b];
      // Levels are indices within one parent's children, so they compare only for controls of the
      // same container.
      if (!shows(first) || !shows(later) || first->Container != later->Container) continue;
      SCOPED_TRACE(first->Name + " and " + later->Name);
      // The later control is above unless it has no window and the earlier one has. A label made
      // after a button gives false || !true, so it must lie below; of two labels the later gives
      // false || !false and lies above.
      const bool laterAbove = windowed(later) || !windowed(first);
      EXPECT_EQ(level(later) > level(first), laterAbove);
    }
  }
  // The label beside Text2 lies below its frame.
  EXPECT_LT(level(&w.form.Label5), level(&w.form.Text2));
}

}  // namespace
