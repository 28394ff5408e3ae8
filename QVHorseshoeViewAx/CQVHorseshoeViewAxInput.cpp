// Mouse, wheel, keyboard, context menu and the clipboard renderings of the diagram control.
#include <cmath>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <QWheelEvent>

#include "CQVHorseshoeViewAxCtrl.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclDialogs.h"
#include "VclText.h"

using namespace horseshoe;

namespace {

// Each zoom level multiplies the visible span by this factor. Level 1 shows about 0.618 of the
// default span, level 5 about 0.09, and level 20, the last one ZoomStep allows, about 0.000066.
constexpr double kZoomFactor = 0.6180469715698392;
// One chooser for the whole process, shared by every control. While it is empty, the right button
// opens the menu interactively.
std::function<int(QMenu&)> g_menuChooser;

using langtext::qs;

// The command number travels in the action's data, where mousePressEvent reads it back. Submenu
// titles and separators carry no data and therefore never count as a choice.
QAction* item(QMenu& menu, int command, const QString& text, bool checkable = false, bool checked = false) {
  QAction* a = menu.addAction(text);
  a->setData(command);
  if (checkable) {
    a->setCheckable(true);
    a->setChecked(checked);
  }
  return a;
}

// A bounded pause that keeps painting (the animated zoom shows each frame).
void pause(int ms) {
  // The nested loop delivers input events as well as paints, so handlers of this control can run
  // between two steps of ZoomToObject.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

void CQVHorseshoeViewAxCtrl::SetMenuChooser(std::function<int(QMenu&)> chooser) { g_menuChooser = std::move(chooser); }

// m_W and m_H are the divisors in the pan and zoom arithmetic, so they must follow the widget
// size.
void CQVHorseshoeViewAxCtrl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_W = width();
  m_H = height();
  m_backgroundDirty = true;
  m_fullPending = true;
}

// Shared by real presses and by the simulated drags of ZoomToObject. m_press is the point from
// which MouseMoveAt measures the next move.
void CQVHorseshoeViewAxCtrl::LeftDown(QPoint p) {
  Focus();
  m_press = p;
  m_leftSeen = true;
}

void CQVHorseshoeViewAxCtrl::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    LeftDown(p);
    return;
  }
  if (e->button() != Qt::RightButton) return;
  Focus();
  m_modified = true;
  // The target comes from the last hover pass, not from a new hit test at the click point. An
  // object under the cursor wins over a hovered label.
  CHorseshoeGraphicObject* target = m_hit ? m_hit : m_labelHovered;
  std::unique_ptr<QMenu> menu = BuildContextMenu(target);
  QAction* chosen = nullptr;
  if (g_menuChooser) {
    const int command = g_menuChooser(*menu);
    // The search is recursive, so commands inside submenus are found too. A number that matches no
    // action leaves chosen null and nothing is executed.
    for (QAction* a : menu->findChildren<QAction*>())
      if (a->data().isValid() && a->data().toInt() == command) chosen = a;
  } else {
    chosen = menu->exec(mapToGlobal(p));
  }
  // The chosen action belongs to the menu, so the menu has to stay alive until its data has been
  // read.
  if (chosen && chosen->data().isValid()) ExecMenuCommand(chosen->data().toInt(), target);
}

void CQVHorseshoeViewAxCtrl::mouseMoveEvent(QMouseEvent* e) {
  MouseMoveAt(e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

// With the left button held this drags a label or pans the diagram; otherwise it works out what
// lies under the cursor. ZoomToObject calls it directly to pan.
void CQVHorseshoeViewAxCtrl::MouseMoveAt(QPoint p, bool leftHeld) {
  m_cursor = p;
  const int x = p.x(), y = p.y();
  if (leftHeld) {
    // Before the first LeftDown, m_press holds no real press point, so a move with the button held
    // has nothing to be measured from.
    if (!m_leftSeen) return;
    m_modified = true;
    if (p == m_press) return;
    if (m_labelHovered) {
      m_labelHovered->DragLabel(x, y);
      Redraw(false);
      return;
    }
    // Shifts the view so that the grabbed point stays under the cursor. With a width of 400 and a
    // span of 0.8, dragging 50 pixels to the right lowers m_startX by 0.1. The y sign is reversed
    // because pixel rows run downwards and view coordinates upwards.
    m_startX += double(m_press.x() - x) / m_W * m_span;
    m_startY -= double(m_press.y() - y) / m_H * m_span;
    // The next move is measured from here; keeping the old press point would apply the distance
    // already panned a second time.
    m_press = p;
    m_statusPoint = p;
    Redraw(true);
    return;
  }
  if (x < 0 || x >= m_W || y < 0 || y >= m_H) {
    // A point no pixel can have, so the next move inside the control is not taken for a repeat by
    // the comparison below.
    m_statusPoint = QPoint(-1, -1);
    UpdateStatusBar();
    return;
  }
  if (p == m_statusPoint) return;
  m_statusPoint = p;
  m_labelHovered = nullptr;
  m_hit = nullptr;
  // The first object in list order whose label is hit takes it. It gets mode 1 near the label's
  // start and mode 2 elsewhere, and all others are set back to 0.
  for (auto& o : m_objects) {
    int mode = 0;
    bool nearStart = false;
    double d2 = 0;
    if (!m_labelHovered && o->HitTestLabel(x, y, nearStart, d2)) {
      m_labelHovered = o.get();
      mode = nearStart ? 1 : 2;
    }
    o->SetLabelDragMode(mode);
  }
  setCursor(m_labelHovered ? Qt::CrossCursor : Qt::ArrowCursor);
  for (auto& o : m_objects) o->SetDimmed(false);
  bool changed = false;
  for (auto& o : m_objects) {
    double d2 = 0;
    // Hovering a label counts as hitting its object, so the object is highlighted together with
    // its label.
    const bool hit = o->HitTest(x, y, *this, d2) || o.get() == m_labelHovered;
    if (hit != o->Highlighted()) changed = true;
    o->SetHighlighted(false);
    // Where objects overlap, the first one in list order becomes m_hit and the later ones stay
    // unhighlighted.
    if (hit && !m_hit) {
      m_hit = o.get();
      o->SetHighlighted(true);
    }
  }
  if (changed && m_hit)
    for (auto& o : m_objects)
      if (o.get() != m_hit) o->SetDimmed(true);
  if (changed) Redraw(true);
  else UpdateStatusBar();
}

void CQVHorseshoeViewAxCtrl::leaveEvent(QEvent*) {
  m_statusPoint = QPoint(-1, -1);
  UpdateStatusBar();
}

void CQVHorseshoeViewAxCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) DoubleClick();
}

// Turns the current dominant wavelength and colour temperature readouts into permanent curve
// objects. An empty record adds no object.
void CQVHorseshoeViewAxCtrl::DoubleClick() {
  bool first = false;
  if (m_dominantOn) {
    if (!m_dwRecord.empty()) {
      const double wl = m_dwRecord[2];
      auto curve = std::make_unique<CHorseshoeGraphicCurveObject>(0, 0, false, true, wl < 0);
      // AddGraphicObject takes the unique_ptr, so the plain pointer has to be fetched before the
      // move.
      CHorseshoeGraphicObject* c = curve.get();
      AddGraphicObject(std::move(curve));
      double r, g, b;
      // Elements 4 to 7 of the record are two view points. One that FromView cannot convert is
      // left out of the curve.
      if (FromView(100, m_dwRecord[4], m_dwRecord[5], r, g, b)) c->PutColor(r, g, b);
      if (FromView(100, m_dwRecord[6], m_dwRecord[7], r, g, b)) c->PutColor(r, g, b);
      c->SetText(QString::asprintf("%.2f nm", wl).toStdString());
      c->SetLabelAnchor(m_dwRecord[0], m_dwRecord[1], *this);
      c->UpdateDiagramCoordinates(*this);
      first = true;
    }
    Redraw(false);
    m_modified = true;
  }
  if (m_cctOn) {
    if (!m_cctRecord.empty()) {
      auto curve = std::make_unique<CHorseshoeGraphicCurveObject>(0, 0, false, false, false);
      CHorseshoeGraphicObject* c = curve.get();
      AddGraphicObject(std::move(curve));
      c->PutColor(m_cctRecord[3], m_cctRecord[4], m_cctRecord[5]);
      c->PutColor(m_cctRecord[6], m_cctRecord[7], m_cctRecord[8]);
      // Rounds to whole kelvins: 6503.6 becomes 6504, while an exact half such as 6503.5 goes down
      // to 6503.
      c->SetText(std::to_string(int(m_cctRecord[2] + 0.4999)) + " K");
      c->SetLabelAnchor(m_cctRecord[0], m_cctRecord[1], *this);
      // When the same double-click has already made a wavelength label, this one is moved by 16 to
      // keep the two apart.
      if (first) c->SetLabelOffset(c->LabelOffsetX(), c->LabelOffsetY() + 16);
      c->UpdateDiagramCoordinates(*this);
    }
    Redraw(false);
    m_modified = true;
  }
}

// Changes the zoom by one level within 0 to 20, around the given point. The result is false only
// when the point lies outside the control; at either limit it is still true, so the wheel event
// counts as handled.
bool CQVHorseshoeViewAxCtrl::ZoomStep(QPoint globalPos, int delta) {
  m_W = width(), m_H = height();  // a hidden control gets its size events only when shown
  const QPoint p = mapFromGlobal(globalPos);
  if (!rect().contains(p)) return false;
  int step;
  if (delta <= 0) {
    if (m_zoom == 0) return true;
    step = -1;
  } else {
    if (m_zoom >= 20) return true;
    step = 1;
  }
  m_zoom += step;
  m_modified = true;
  if (m_zoom != 0) {
    // Keeps the diagram point under the cursor in place. With start 0, default span 1 and the
    // cursor at a quarter of the width, cx is 0.25; level 1 gives span 0.618 and start 0.0955, and
    // 0.0955 + 0.25 * 0.618 is 0.25 again.
    const double fx = double(p.x()) / m_W, fy = 1 - double(p.y()) / m_H;
    const double cx = fx * m_span + m_startX, cy = fy * m_span + m_startY;
    // Computed from the default span instead of the current one, so repeated zooming in and out
    // gathers no rounding error.
    m_span = m_defSpan * std::pow(kZoomFactor, m_zoom);
    m_startX = cx - fx * m_span;
    m_startY = cy - fy * m_span;
  } else {
    // Level 0 is the home view, so any panning is dropped as well.
    m_span = m_defSpan, m_startX = m_defStartX, m_startY = m_defStartY;
  }
  Redraw(true);
  return true;
}

void CQVHorseshoeViewAxCtrl::wheelEvent(QWheelEvent* e) {
  if (ZoomStep(e->globalPosition().toPoint(), e->angleDelta().y())) e->accept();
  else e->ignore();
}

void CQVHorseshoeViewAxCtrl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Control) m_ctrlDown = true;
  // Keyboard zoom works around the last known mouse position. ZoomStep does nothing if that lies
  // outside the control.
  if (m_ctrlDown || (e->modifiers() & Qt::ControlModifier)) {
    if (e->key() == Qt::Key_Plus) ZoomStep(mapToGlobal(m_cursor), 1);
    else if (e->key() == Qt::Key_Minus) ZoomStep(mapToGlobal(m_cursor), -1);
  }
}

void CQVHorseshoeViewAxCtrl::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Control) m_ctrlDown = false;
}

// Brings an object into view as an animation, by replaying the drags and zoom steps a user would
// make. The number of steps is fixed beforehand from the object's bounding box.
void CQVHorseshoeViewAxCtrl::ZoomToObject(CHorseshoeGraphicObject* object) {
  if (!object) return;
  m_drawImmediately = true;
  // With a label still hovered, MouseMoveAt would drag that label instead of panning the diagram.
  m_labelHovered = m_hit = nullptr;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  object->GetBoundingBox(x0, y0, x1, y1);
  // The lower bound, 0.8 of the span at level 20, gives a single point with an empty box a size
  // that the zoom range can reach.
  const double size = std::max({x1 - x0, y1 - y0, m_defSpan * 0.8 * std::pow(kZoomFactor, 20)});
  int p = 0;
  if (m_span > size) {
    // Counts the steps that keep the box inside the view. From span 1 to size 0.3 the spans are
    // 0.618, 0.382 and 0.236, so k is 3 and p is 2, ending at 0.382. The cap of 100 ends the loop
    // in any case.
    double s = m_span;
    int k = 0;
    while (s > size && k < 100) s *= kZoomFactor, ++k;
    p = k - 1;
  } else {
    // Zooming out goes on until the box fits: from span 0.2 to size 0.5 the spans are 0.324 and
    // 0.524, so p is -2.
    double s = m_span;
    int k = 0;
    while (s < size && k < 100) s /= kZoomFactor, ++k;
    p = -k;
  }
  const QPoint centre(m_W / 2, m_H / 2);
  // Distance in pixels from the view centre to the box centre. It must be evaluated anew after
  // each pan or zoom, because both change the mapping.
  auto boxOffset = [&] {
    return QPointF(ViewToPixelX((x0 + x1) / 2) - centre.x(), ViewToPixelY((y0 + y1) / 2) - centre.y());
  };
  auto drag = [&](QPointF from) {
    LeftDown(QPoint(PixelInt(from.x()), PixelInt(from.y())));  // an object far off the view
    MouseMoveAt(centre, true);
    pause(100);
  };
  if (p > 0) {
    // The zoom steps work around the view centre, so the box is first brought there in five equal
    // drags; otherwise zooming in would push it out of sight.
    const QPointF d = 0.2 * boxOffset();
    for (int i = 0; i < 5; ++i) drag(QPointF(centre) + d);
    for (int k = 0; k < p; ++k) {
      if (k > 0 && k % 5 == 0) {
        // Drags use whole pixels, and five levels enlarge what is left over about elevenfold, so
        // the box is centred again on the way.
        const QPointF o = 0.33333 * boxOffset();
        for (int i = 0; i < 3; ++i) drag(QPointF(centre) + o);
      }
      ZoomStep(mapToGlobal(centre), 1);
      pause(100);
    }
  } else if (p < 0) {
    for (int k = 0; k < -p; ++k) {
      ZoomStep(mapToGlobal(centre), -1);
      pause(100);
    }
  }
  // The last centring. When zooming out it covers the whole distance, hence more steps; an offset
  // of 90 pixels with n = 3 gives three drags of 30.
  const int n = p < 0 ? 5 : 3;
  const QPointF o = boxOffset() / n;
  for (int i = 0; i < n; ++i) drag(QPointF(centre) + o);
  m_drawImmediately = false;
}

void CQVHorseshoeViewAxCtrl::RenderBmpToClipBoard(int oversampl) {
  Focus();
  const QImage img = RenderImage(std::max(1, oversampl), false);
  // A failed rendering leaves the present clipboard content alone.
  if (!img.isNull()) QGuiApplication::clipboard()->setImage(img);
}

void CQVHorseshoeViewAxCtrl::RenderEmfToClipBoard() {
  // No metafiles here: the vector copy is a one-page PDF of the picture.
  Focus();
  QByteArray pdf;
  {
    // The inner scope destroys the painter and then the writer before pdf is used, because the
    // document is complete only once painting has ended.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("QVHorseShoeDiagramm"));
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QSizeF(std::max(1, m_W), std::max(1, m_H)), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter g(&writer);
    DrawBackground(g, false);
    DrawForeground(g, false);
  }
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("application/pdf"), pdf);
  // The clipboard takes ownership of the mime data.
  QGuiApplication::clipboard()->setMimeData(mime);
  m_backgroundDirty = true;
}

// --- context menu ---

std::unique_ptr<QMenu> CQVHorseshoeViewAxCtrl::BuildContextMenu(CHorseshoeGraphicObject* target) {
  auto menu = std::make_unique<QMenu>(this);
  auto s = [&](int n) { return qs(m_strings.GetString(n)); };
  // Any other menu mode gives a reduced menu: zooming to the object for a target, otherwise only
  // the return to the home view. For a target without data it is then empty.
  const bool full = m_menuMode == 0;
  if (target) {
    if (full) {
      item(*menu, 103, s(1059));
      item(*menu, 104, s(1061));
    }
    if (target->HasData()) item(*menu, 105, s(1062));
    if (full) {
      menu->addSeparator();
      target->AppendMenuItems(*menu);
    }
    return menu;
  }
  if (full) {
    if (CStringResource::UsesStringTable()) {
      QMenu* lang = menu->addMenu(s(1018));
      item(*lang, 20, s(1016), true, CStringResource::GetLanguage() == 0);
      item(*lang, 21, s(1017), true, CStringResource::GetLanguage() == 1);
      menu->addSeparator();
    }
    item(*menu, 90, s(1000));
    item(*menu, 89, s(1001));
    item(*menu, 86, s(1056));
    item(*menu, 85, s(1057));
    item(*menu, 84, s(1058));
  }
  item(*menu, 82, s(1063));
  if (!full) return menu;
  menu->addSeparator();
  QMenu* space = menu->addMenu(s(1002));
  const char* spaces[6] = {"  xy  ", "  uv  ", "  u'v'  ", "  u*v*  ", "  a*b*  ", "  rg  "};
  // Commands 60 to 65 stand for m_space 1 to 6. ExecMenuCommand subtracts 59 to get back, so the
  // order of the names and the numbers must stay in step.
  for (int i = 0; i < 6; ++i) item(*space, 60 + i, QString::fromUtf8(spaces[i]), true, m_space == i + 1);
  QMenu* obs = menu->addMenu(s(1003));
  item(*obs, 50, QString::fromUtf8("  2°  "), true, m_observer == 1);
  item(*obs, 51, QString::fromUtf8("  10°  "), true, m_observer == 2);
  QMenu* ref = menu->addMenu(s(1005));
  item(*ref, 38, QStringLiteral("  E "), true, m_refColor == 9);
  const char* refs[7] = {"  A  ", "  C  ", "  D55  ", "  D65  ", "  D75  ", "  BB 1900  ", "  BB 2360  "};
  // Commands 30 to 36 stand for reference colours 1 to 7. The user-defined one is 37 with value 8,
  // and E is 38 with value 9, so these two do not follow the subtraction of 29.
  for (int i = 0; i < 7; ++i) item(*ref, 30 + i, QString::fromUtf8(refs[i]), true, m_refColor == i + 1);
  item(*ref, 37, s(1004), true, m_refColor == 8);
  menu->addSeparator();
  item(*menu, 99, s(1006));
  item(*menu, 98, s(1007));
  item(*menu, 92, s(1008));
  item(*menu, 91, s(1009));
  item(*menu, 97, s(1010), true, m_filledOn);
  item(*menu, 93, s(1011));
  menu->addSeparator();
  item(*menu, 96, s(1012), true, m_blackBodyOn);
  item(*menu, 95, s(1013), true, m_gridOn);
  item(*menu, 94, s(1014), true, m_statusOn);
  item(*menu, 87, s(1055), true, m_dominantOn);
  item(*menu, 81, s(1064), true, m_cctOn);
  menu->addSeparator();
  item(*menu, 88, s(1015));
  item(*menu, 83, s(1060));
  return menu;
}

void CQVHorseshoeViewAxCtrl::CreateWhitePoint() {
  double x = 0, y = 0, r = 0, g = 0, b = 0;
  ToView(m_ref[0], m_ref[1], m_ref[2], x, y);
  FromView(100, x, y, r, g, b);
  QVariantList args{r, g, b, 1};
  QVariant id;
  Invoke(dispAddGraphicPointObject, args, &id);
  // Indexed by m_refColor. Entry 8, the user-defined reference, has no name, so its point is added
  // without text.
  static const char* const names[10] = {nullptr, "A", "C", "D55", "D65", "D75", "1900 K", "2360 K", nullptr, "E"};
  const char* name = m_refColor >= 1 && m_refColor <= 9 ? names[m_refColor] : nullptr;
  if (name) {
    QVariantList t{id, QString::fromUtf8(name)};
    Invoke(dispSetGraphicObjectText, t);
  }
}

void CQVHorseshoeViewAxCtrl::ExecMenuCommand(int command, CHorseshoeGraphicObject* target) {
  auto invalidate = [&] {
    m_backgroundDirty = true;
    Redraw(true);
  };
  // Why a file of the Load or Save command could not be read or written, naming it.
  auto tellFileError = [&] {
    qv::ErrorMessageBox(qv::Error(FileErrorCode(), FileError(), "CQVHorseshoeViewAxInput.cpp", __LINE__));
  };
  // With a target, numbers not handled here go to the object itself, which added its own entries
  // through AppendMenuItems.
  if (target) {
    if (command == 103) DeleteGraphicObject(target);
    else if (command == 104) {
      auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == target; });
      if (it != m_objects.end()) {
        // The pointer is taken out before the erase so that the object survives, and then goes to
        // the end of the list.
        auto keep = std::move(*it);
        m_objects.erase(it);
        m_objects.push_back(std::move(keep));
        Redraw(false);
      }
    } else if (command == 105) ZoomToObject(target);
    else target->OnMenuCommand(command, *this);
    return;
  }
  switch (command) {
    case 20:
    case 21: CStringResource::SetLanguage(command - 20); Redraw(true); break;
    case 90: RenderEmfToClipBoard(); break;
    case 89: RenderBmpToClipBoard(4); break;
    case 86: {
      vcl::TOpenDialog dlg;
      dlg.Options = vcl::ofFileMustExist | vcl::ofPathMustExist;
      // A file that cannot be read (a FIFO, a device, a folder, too large) is named to the user.
      if (dlg.Execute(this) && !LoadFile(dlg.FileName)) tellFileError();
      break;
    }
    case 85: {
      vcl::TSaveDialog dlg;
      dlg.Options = vcl::ofOverwritePrompt | vcl::ofPathMustExist;
      // A file that cannot be written (a protected folder, a file in use) is named to the user.
      if (dlg.Execute(this) && !SaveFile(dlg.FileName, true)) tellFileError();
      break;
    }
    case 84: {
      // A handler that has been set replaces the built-in reset entirely.
      if (m_resetHandler) {
        m_resetHandler();
        break;
      }
      QVariantList none;
      Invoke(dispReset, none);
      break;
    }
    case 82:
      m_startX = m_defStartX, m_startY = m_defStartY, m_span = m_defSpan, m_zoom = 0;
      Redraw(true);
      break;
    case 60: case 61: case 62: case 63: case 64: case 65: PutLong(dispColorSpace, command - 59); break;
    case 50: case 51: PutLong(dispObserver, command - 49); break;
    case 38: PutLong(dispReferenceColor, 9); break;
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: PutLong(dispReferenceColor, command - 29); break;
    case 37: {
      CRefColorDlg dlg(this);
      // The dialog starts from the current reference, and the values are taken over only when
      // m_entered is set.
      dlg.m_red = m_ref[0], dlg.m_green = m_ref[1], dlg.m_blue = m_ref[2];
      dlg.Run();
      if (dlg.m_entered) SetUsrDefinedReferenceColor(dlg.m_red, dlg.m_green, dlg.m_blue);
      break;
    }
    // The top byte is forced to full alpha, so 0x00112233 becomes 0xFF112233. The grid colour
    // below is left as chosen, since its alpha is a separate setting.
    case 99: if (ChooseColor(m_background)) { m_background |= 0xFF000000u; invalidate(); } break;
    case 98: if (ChooseColor(m_gridColor)) invalidate(); break;
    // Edited on a copy, so a cancelled dialog leaves the setting unchanged.
    case 92: { int a = m_gridAlpha; if (EditAlpha(a)) { m_gridAlpha = a; invalidate(); } break; }
    case 91: if (ChooseColor(m_statusColor)) { m_statusColor |= 0xFF000000u; invalidate(); } break;
    case 97: m_filledOn = !m_filledOn; invalidate(); break;
    case 93: { int a = m_horseshoeAlpha; if (EditAlpha(a)) { m_horseshoeAlpha = a; invalidate(); } break; }
    case 96: m_blackBodyOn = !m_blackBodyOn; invalidate(); break;
    case 95: m_gridOn = !m_gridOn; invalidate(); break;
    case 94: m_statusOn = !m_statusOn; invalidate(); break;
    case 87: m_dominantOn = !m_dominantOn; invalidate(); break;
    case 81: m_cctOn = !m_cctOn; invalidate(); break;
    case 88:
      if (m_circleDlg.Run()) {
        QVariantList a{m_circleDlg.m_colorSpace, m_circleDlg.m_radius, m_circleDlg.m_dim1, m_circleDlg.m_dim2,
                       m_circleDlg.m_L, m_circleDlg.m_pointCount};
        Invoke(dispAddGraphicColorCircleObject, a);
      }
      break;
    case 83: CreateWhitePoint(); break;
    default: break;
  }
}
