// The file-open dialog with a preview: Qt's own (non-native) file dialog widened by a
// strip with a 114 x 114 preview and a "Vorschau" check box. While the user moves through
// the files, the preview thread builds a picture of the current one (containers and LID
// files as polar plots, planes and camera images in grey, ico/bmp/jpg/gif directly); a
// timer shows it once a second. Offers the fields and Execute of vcl::TOpenDialog:
// installed test answers answer it like any open dialog, Qt's answers show it.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "TPreviewGenerator.h"
#include "VclDialogs.h"

class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QTimer;
class QWidget;

class TInfoOpen : public QObject, public vcl::TOpenDialog {
  Q_OBJECT
 public:
  static constexpr int kExtraWidth = 120;
  static constexpr int kPreviewSize = 114;

  // builders: for the preview thread (empty: the container/LID and the camera-image builders).
  explicit TInfoOpen(QWidget* owner = nullptr, std::vector<std::unique_ptr<TPreviewBuilder>> builders = {});
  // Stops the preview thread, gives it up to 5 x 10 ms, and joins it before its builders go.
  ~TInfoOpen() override;

  bool Execute(QWidget* parent = nullptr);

  // The dialog, made and laid out on first use.
  QFileDialog* pGetDialog();
  QCheckBox* pGetCheckBox() const { return _pCheck; }
  QFrame* pGetPreviewPanel() const { return _pPanel; }
  QMenu* pGetPopupMenu() const { return _pMenu; }
  TPreviewGenerator& rGetGenerator() { return *_pGenerator; }
  // What the preview image shows now.
  const QImage& rGetPreview() const { return _canvas; }

  // Fits a picture into the preview image: shrunk (never enlarged) keeping its aspect,
  // centred; 0 with rect set, -1 for an empty picture.
  static int iGetPreviewRect(QSize picture, QSize client, QRect& rect);
  // The names typed in quotes into the file-name field ("a.txt" "b.txt"), in order.
  static std::vector<std::string> vsTypedNames(const std::string& text);

 public slots:
  void DoShow();
  // The current file (a folder, a name without extension or "" show no preview).
  void DoSelectionChange(const QString& path);
  // A name typed into the dialog's name field.
  void vTypedName(const QString& text);
  void cbPreviewKlick();
  void TimerCallback();

 private:
  void vClearPreview();
  void vDrawPicture(const QImage& picture);
  void vBuildMenu(int builder);

  QWidget* _pOwner;
  std::unique_ptr<TPreviewGenerator> _pGenerator;
  QFileDialog* _pDialog = nullptr;
  QFrame* _pPanel = nullptr;
  QLabel* _pImage = nullptr;
  QCheckBox* _pCheck = nullptr;
  QTimer* _pTimer = nullptr;
  QMenu* _pMenu = nullptr;
  QImage _canvas;
  QImage _shown;  // the last picture handed over (for copying)
  std::string _sPreviewPath;  // the file the preview is of ("" for none)
  bool _bPreview = true;
  bool _bLayoutDone = false;
};
