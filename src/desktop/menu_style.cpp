#include "desktop/menu_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace desktop {

namespace {

class MenuStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    if (type == CT_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      // The cast gives null for an option of another type, which then falls through to the base
      // style.
      if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(size.width(), 9);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      if (item && item->menuItemType == QStyleOptionMenuItem::Separator) {
        const QRect r = option->rect;
        // In a 9-pixel row with top 0, y is 9 / 2 = 4: Mid is drawn on row 3, Light on row 4.
        const int y = r.top() + r.height() / 2;
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->drawLine(r.left() + 2, y - 1, r.right() - 2, y - 1);
        painter->setPen(option->palette.color(QPalette::Light));
        painter->drawLine(r.left() + 2, y, r.right() - 2, y);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

// One of a style's standard icons, asked of the style when it is first drawn
// or measured, and then the same in every way.
class DeferredIconEngine final : public QIconEngine {
 public:
  DeferredIconEngine(QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
      : style_(style), widget_(widget), which_(which) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPaintDevice* device = painter->device();
    const qreal dpr = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, Icon().pixmap(rect.size(), dpr, mode, state));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return Icon().pixmap(size / scale, scale, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QString iconName() override { return Icon().name(); }
  // The styles' extension icons are never null; asking must not read it.
  bool isNull() override { return loaded_ && icon_.isNull(); }
  QString key() const override { return QStringLiteral("DeferredIconEngine"); }
  QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

 private:
  const QIcon& Icon() {
    if (!loaded_) {
      loaded_ = true;
      if (style_) icon_ = style_->standardIcon(which_, nullptr, widget_);
    }
    return icon_;
  }

  QPointer<QStyle> style_;
  QPointer<const QWidget> widget_;
  QStyle::StandardPixmap which_;
  bool loaded_ = false;
  QIcon icon_;
};

// The application's style with the menu bar's extension icons deferred.
class DeferredIconsStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (!option && (which == SP_ToolBarHorizontalExtensionButton ||
                    which == SP_ToolBarVerticalExtensionButton))
      return QIcon(new DeferredIconEngine(baseStyle(), which, widget));
    return QProxyStyle::standardIcon(which, option, widget);
  }
};

}  // namespace

void DeferMenuBarIcons(QApplication& app) {
  // A style of the same kind as the application's (the one named with
  // -style or QT_STYLE_OVERRIDE, else the desktop's) under the proxy, which
  // the application then owns instead.
  app.setStyle(new DeferredIconsStyle(QStyleFactory::create(QApplication::style()->name())));
}

void StyleMenu(QMenu& menu) {
  menu.setSeparatorsCollapsible(false);
  // Made when the menu is first shown (before it measures its items), as
  // the first frame shows only its title.
  QObject::connect(
      &menu, &QMenu::aboutToShow, &menu,
      [&menu] {
        auto* style = new MenuStyle();
        style->setParent(&menu);
        menu.setStyle(style);
      },
      Qt::SingleShotConnection);
}

}  // namespace desktop
