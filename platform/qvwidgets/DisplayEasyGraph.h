// Spectral data, its table and its graph: the axes (TAxis), the data (TSpectralData),
// its table text (TSpectralTable), the graph (DisplayEasyGraph) and the window with a
// table tab and a graph tab (TInspectorTableForm).
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QTabWidget;
namespace vcl {
class TStringGrid;
}

// An axis: name, unit and the wavelengths of an evenly sampled spectrum
// (value i = dOffset + i · dDelta, shown multiplied by dScale), or a value axis with a
// description.
class TAxis {
 public:
  TAxis() = default;
  TAxis(std::string name, std::string unit, double offset, double delta, double scale)
      : _sName(std::move(name)), _sUnit(std::move(unit)), _dOffset(offset), _dDelta(delta), _dScale(scale) {}
  TAxis(std::string name, std::string unit, std::string description)
      : _sName(std::move(name)), _sUnit(std::move(unit)), _sDescription(std::move(description)) {}
  const std::string& sGetName() const { return _sName; }
  const std::string& sGetUnit() const { return _sUnit; }
  const std::string& sGetDescription() const { return _sDescription; }
  double dGetOffset() const { return _dOffset; }
  double dGetDelta() const { return _dDelta; }
  double dGetScale() const { return _dScale; }
  double dValue(int i) const { return (_dOffset + i * _dDelta) * _dScale; }
  // "Name [unit]" (name alone without a unit).
  std::string sGetLabel() const { return _sUnit.empty() ? _sName : _sName + " [" + _sUnit + "]"; }

 private:
  std::string _sName, _sUnit, _sDescription;
  double _dOffset = 0.0, _dDelta = 1.0, _dScale = 1.0;
};

class TSpectralData {
 public:
  virtual ~TSpectralData() = default;
  void setLambdaAxis(const TAxis& axis) { _lambdaAxis = axis; }
  void setValueAxis(const TAxis& axis) { _valueAxis = axis; }
  const TAxis& rGetLambdaAxis() const { return _lambdaAxis; }
  const TAxis& rGetValueAxis() const { return _valueAxis; }
  // Wavelengths of the samples; without them the lambda axis gives them.
  void setLambdaValues(std::vector<double> lambdas) { _lambdas = std::move(lambdas); }
  // Values of column `column` (further columns are curves of their own).
  void setSpectralValues(int column, std::vector<double> values);
  void setColumnName(int column, const std::string& name);
  int iGetColumns() const { return static_cast<int>(_columns.size()); }
  // Samples: the longest column.
  int iGetCount() const;
  double dGetLambda(int i) const;
  // NaN beyond the column's end.
  double dGetValue(int column, int i) const;
  const std::string& sGetColumnName(int column) const { return _names[static_cast<size_t>(column)]; }
  void vClear();

 private:
  TAxis _lambdaAxis{"Wellenlänge", "nm", 0.0, 1.0, 1.0};
  TAxis _valueAxis;
  std::vector<double> _lambdas;
  std::vector<std::vector<double>> _columns;
  std::vector<std::string> _names;
};

// The data as a text table: a heading row (axis labels) and one row per sample.
class TSpectralTable : public TSpectralData {
 public:
  void vFillTableData();
  int iGetRows() const { return static_cast<int>(_cells.size()); }
  int iGetCols() const { return _cells.empty() ? 0 : static_cast<int>(_cells[0].size()); }
  const std::string& sCell(int col, int row) const { return _cells[static_cast<size_t>(row)][static_cast<size_t>(col)]; }

 private:
  std::vector<std::vector<std::string>> _cells;
};

class DisplayEasyGraph : public QWidget {
  Q_OBJECT

 public:
  // Normalisation of an axis: none, to the maximum (1), to the sum of the values (area 1).
  enum TNorm : uint8_t { nNone = 0, nMax = 1, nIntegral = 2 };

  struct TSwitches {
    bool xLog = false, yLog = false, xBorder = false, yBorder = false, connect = true, mark = false,
         interpolate = false, legend = true, foot = true, following = false;
  };

  explicit DisplayEasyGraph(QWidget* parent = nullptr);
  DisplayEasyGraph(TNorm xNorm, TNorm yNorm, const TSwitches& switches, QWidget* parent = nullptr);

  TNorm eGetXNorm() const { return _eXNorm; }
  TNorm eGetYNorm() const { return _eYNorm; }
  void vSetXNorm(TNorm n) { _eXNorm = n; update(); }
  void vSetYNorm(TNorm n) { _eYNorm = n; update(); }
  bool bGetXLog() const { return _s.xLog; }
  bool bGetYLog() const { return _s.yLog; }
  bool bGetXBorder() const { return _s.xBorder; }
  bool bGetYBorder() const { return _s.yBorder; }
  bool bGetConnect() const { return _s.connect; }
  bool bGetMark() const { return _s.mark; }
  bool bGetInterpolate() const { return _s.interpolate; }
  bool bGetLegend() const { return _s.legend; }
  bool bGetFoot() const { return _s.foot; }
  bool bGetFollowing() const { return _s.following; }
  void vSetXLog(bool on) { _s.xLog = on; update(); }
  void vSetYLog(bool on) { _s.yLog = on; update(); }
  // Fixed borders: the switch, and the two values used while it is on.
  void vSetXBorder(bool on) { _s.xBorder = on; update(); }
  void vSetYBorder(bool on) { _s.yBorder = on; update(); }
  void vSetXBorder(double min, double max) { _dXMin = min; _dXMax = max; update(); }
  void vSetYBorder(double min, double max) { _dYMin = min; _dYMax = max; update(); }
  void vGetXBorder(double& min, double& max) const { min = _dXMin; max = _dXMax; }
  void vGetYBorder(double& min, double& max) const { min = _dYMin; max = _dYMax; }
  void vSetConnect(bool on) { _s.connect = on; update(); }
  void vSetMark(bool on) { _s.mark = on; update(); }
  void vSetInterpolate(bool on) { _s.interpolate = on; update(); }
  void vSetLegend(bool on) { _s.legend = on; update(); }
  void vSetFoot(bool on) { _s.foot = on; update(); }
  void vSetFollowing(bool on) { _s.following = on; update(); }
  // Norms none, borders off with 0..1, connect, legend and foot on, the rest off.
  void vSetViewParamDefault();

  // The data shown (not owned; null shows an empty frame).
  void vSetData(const TSpectralData* data) { _pData = data; update(); }
  QImage renderImage(const QSize& size);
  // Screen rectangle of the plot area for the widget's size.
  QRect rPlotRect(const QSize& size) const;
  // Where a data point lands for that size (x, y in data units, before normalisation).
  QPointF pToScreen(const QSize& size, double x, double y, int column) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct TRange { double x0, x1, y0, y1; };
  TRange _range(int column = -1) const;
  double _dNormY(int column, double y) const;
  double _dNormX(double x) const;
  void _vPaint(QPainter& p, const QSize& size);

  TNorm _eXNorm = nNone, _eYNorm = nNone;
  TSwitches _s;
  double _dXMin = 0, _dXMax = 1, _dYMin = 0, _dYMax = 1;
  const TSpectralData* _pData = nullptr;
  int _iFollowX = -1;
};

class TInspectorTableForm : public QWidget {
  Q_OBJECT

 public:
  enum TSheet { eTable = 1, eGraph = 2 };
  explicit TInspectorTableForm(QWidget* owner = nullptr);

  // The table shown (not owned).
  void vSetTable(TSpectralTable* table) { _pTable = table; }
  TSpectralTable* pGetTable() const { return _pTable; }
  // Fills the grid from the table text and gives the graph the data.
  void vDisplay();
  // The sheet of a type (table 1, graph 2): hosts may move it into a tab control of their own.
  QWidget* pGetSheet(int type) const;
  QTabWidget* pGetPageControl() const { return _pTabs; }
  DisplayEasyGraph* pGetGraph() const { return _pGraph; }
  vcl::TStringGrid* pGetGrid() const { return _pGrid; }

 private:
  TSpectralTable* _pTable = nullptr;
  QTabWidget* _pTabs;
  QWidget* _pTableSheet;
  QWidget* _pGraphSheet;
  vcl::TStringGrid* _pGrid;
  DisplayEasyGraph* _pGraph;
};
