/*
 * Wraps the base widget style in a proxy that steps in for menu separators alone, first when the
 * menu measures its items and again when it paints them; everything else goes to the base style
 * unchanged.
 */
#include "desktop/menu_style.h"

#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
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

}  // namespace

void StyleMenu(QMenu& menu) {
  menu.setSeparatorsCollapsible(false);
  auto* style = new MenuStyle();
  // QWidget::setStyle takes no ownership, so the menu, as parent, deletes the style.
  style->setParent(&menu);
  menu.setStyle(style);
}

}  // namespace desktop
