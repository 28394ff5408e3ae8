/*
 * Asks the current Qt style for the contents area, so the rectangle follows style, caption and
 * font.
 */
#include "TImageGroupBox.h"

#include <QStyle>
#include <QStyleOptionGroupBox>

void TImageGroupBox::GetInnerRect(QRect& rect) const {
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  rect = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
}

#include "moc_TImageGroupBox.cpp"
