#include "CMatrix.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "qvexception.h"

namespace {
constexpr const char* kMatrixSource = "CMatrix";
}

CMat::CMat(int rows, int columns) { Init(rows, columns); }

CMat::CMat(const CMat& other) {
  Init(other._rows, other._columns);
  std::copy(other._p, other._p + static_cast<size_t>(_rows) * static_cast<size_t>(_columns), _p);
}

CMat::CMat(CMat&& other) noexcept
    : _rows(std::exchange(other._rows, 0)),
      _columns(std::exchange(other._columns, 0)),
      _p(std::exchange(other._p, nullptr)) {}

CMat& CMat::operator=(const CMat& other) {
  if (this != &other) {
    CMat copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CMat& CMat::operator=(CMat&& other) noexcept {
  if (this != &other) {
    delete[] _p;
    _rows = std::exchange(other._rows, 0);
    _columns = std::exchange(other._columns, 0);
    _p = std::exchange(other._p, nullptr);
  }
  return *this;
}

CMat::~CMat() { delete[] _p; }

void CMat::Init(int rows, int columns) {
  if (rows < 0 || columns < 0)
    throw qv::error(0x5100000, kMatrixSource, __LINE__, "CMat::Init: invalid parameter 'size' (size: %dx%d)!", rows,
                    columns);
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw qv::error(0x5100000, kMatrixSource, __LINE__, "CMat::Init: invalid parameter 'size' (size: %dx%d)!", rows,
                    columns);
  double* p = n > 0 ? new double[n]() : nullptr;
  delete[] _p;
  _p = p;
  _rows = rows;
  _columns = columns;
}

void CMat::Fill(const double& value) {
  const size_t n = static_cast<size_t>(_rows) * static_cast<size_t>(_columns);
  for (size_t i = 0; i < n; ++i) _p[i] = value;
}

void CMat::_vCheckRow(int row) const {
  if (_rows <= 0 || _columns <= 0)
    throw qv::error(0x7400000, kMatrixSource, __LINE__,
                    "CMat::operator[] const: operator applied to empty matrix (actual: %dx%d, row: %d)!", _rows,
                    _columns, row);
  if (row < 0 || row >= _rows)
    throw qv::error(0x5100000, kMatrixSource, __LINE__,
                    "CMat::operator[] const: invalid parameter 'row' (actual: %dx%d, row: %d)!", _rows, _columns,
                    row);
}

double* CMat::operator[](int row) {
  _vCheckRow(row);
  return _p + static_cast<ptrdiff_t>(row) * _columns;
}

const double* CMat::operator[](int row) const {
  _vCheckRow(row);
  return _p + static_cast<ptrdiff_t>(row) * _columns;
}

void CMat::SetCol(int col, const CVect& v) {
  if (col < 0 || col >= _columns)
    throw qv::error(0x5100000, kMatrixSource, __LINE__, "CMat::SetCol: invalid parameter 'col' (actual: %dx%d, col: %d)!",
                    _rows, _columns, col);
  if (v.Size() != _rows)
    throw qv::error(0x5100000, kMatrixSource, __LINE__,
                    "CMat::SetCol: Size of vector must equal the number of rows (actual: %dx%d, size v: %d)!", _rows,
                    _columns, v.Size());
  for (int r = 0; r < _rows; ++r) _p[static_cast<ptrdiff_t>(r) * _columns + col] = v.Data()[r];
}

double CMat::Determinant() const {
  if (_rows <= 0 || _columns <= 0)
    throw qv::error(0x7400000, kMatrixSource, __LINE__,
                    "CMat::Determinant: operator applied to empty matrix (actual: %dx%d)!", _rows, _columns);
  if (_rows != _columns)
    throw qv::error(0x5100000, kMatrixSource, __LINE__, "CMat::Determinant: Matrix must be square (actual: %dx%d)!", _rows,
                    _columns);
  using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  Eigen::Map<const RowMajor> m(_p, _rows, _columns);
  if (_rows == 3) return Eigen::Matrix3d(m).determinant();  // closed form: exact 0 for parallel rows
  return m.partialPivLu().determinant();
}
