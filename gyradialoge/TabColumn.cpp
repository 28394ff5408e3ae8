#include "TabColumn.h"

#include <QProxyStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>

namespace gyra {
namespace {

// The application's style with the tabs of a side column as wide as their texts lying across,
// and their texts drawn across.
class THorizontalTabTexts : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_TabBarTab && bVertical(option)) s.transpose();
    return s;
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_TabBarTabLabel && bVertical(option)) {
      QStyleOptionTab across(*qstyleoption_cast<const QStyleOptionTab*>(option));
      across.shape = QTabBar::RoundedNorth;
      return QProxyStyle::drawControl(element, &across, painter, widget);
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
    if (element == SE_TabBarTabText && bVertical(option)) {
      QStyleOptionTab across(*qstyleoption_cast<const QStyleOptionTab*>(option));
      across.shape = QTabBar::RoundedNorth;
      return QProxyStyle::subElementRect(element, &across, widget);
    }
    return QProxyStyle::subElementRect(element, option, widget);
  }

 private:
  static bool bVertical(const QStyleOption* option) {
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    return tab && (tab->shape == QTabBar::RoundedWest || tab->shape == QTabBar::RoundedEast ||
                   tab->shape == QTabBar::TriangularWest || tab->shape == QTabBar::TriangularEast);
  }
};

}  // namespace

void vSetTabColumn(QTabWidget& tabs) {
  tabs.setTabPosition(QTabWidget::West);
  tabs.setUsesScrollButtons(false);
  tabs.setElideMode(Qt::ElideNone);
  // On the application's style; a child of the page control, made after its tab bar, so it
  // outlives the bar.
  auto* style = new THorizontalTabTexts;
  style->setParent(&tabs);
  tabs.tabBar()->setStyle(style);
}

}  // namespace gyra
