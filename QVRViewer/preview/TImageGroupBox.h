// A group box that tells the rectangle inside its frame and caption.
#pragma once

#include <QGroupBox>
#include <QRect>

class TImageGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  using QGroupBox::QGroupBox;
  // The client rectangle less the frame and the caption.
  void GetInnerRect(QRect& rect) const;
};
