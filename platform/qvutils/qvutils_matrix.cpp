/*
 * Keeps matrices of doubles in a table keyed by their own address, which serves as the handle. A
 * new matrix is empty and must be given a size before elements can be set or the decomposition can
 * use it. The lock guards the table, not the elements, so threads sharing a matrix must order
 * their calls themselves.
 */
#include "qvutils_matrix.h"

#include <Eigen/Dense>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "qvexception.h"
#include "qvutils_guard.h"
#include "qvutils_ini.h"

namespace {

using qvutils::kBadParam;
constexpr uint32_t kOutOfRange = 0x7400000;

std::mutex gMatrixLock;
std::unordered_map<void*, std::unique_ptr<Eigen::MatrixXd>> gMatrices;

// The pointer stays good until the handle is deleted: the table owns each matrix through a
// unique_ptr, so growth of the table does not move it.
Eigen::MatrixXd* find(QVMATRIXHANDLE h) {
  std::lock_guard<std::mutex> lock(gMatrixLock);
  auto it = gMatrices.find(h);
  return it == gMatrices.end() ? nullptr : it->second.get();
}

uint32_t invalid() { return ulError_Set(kBadParam, "Invalid matrix handle"); }

}  // namespace

uint32_t ulMatrix_CreateHandle(QVMATRIXHANDLE* h) {
  if (!h) return ulError_Set(kBadParam, "No handle variable for the matrix");
  auto m = std::make_unique<Eigen::MatrixXd>(0, 0);
  // Taken before the move below, which leaves m empty.
  void* key = m.get();
  std::lock_guard<std::mutex> lock(gMatrixLock);
  gMatrices[key] = std::move(m);
  *h = key;
  return 0;
}

uint32_t ulMatrix_DeleteHandle(QVMATRIXHANDLE* h) {
  if (!h) return invalid();
  std::lock_guard<std::mutex> lock(gMatrixLock);
  // Nothing is erased for a null, unknown or already deleted handle. Success clears the caller's
  // variable, but other copies of the handle keep the old address.
  if (gMatrices.erase(*h) == 0) return ulError_Set(kBadParam, "Invalid matrix handle");
  *h = nullptr;
  return 0;
}

uint32_t ulMatrix_IsHandleValid(QVMATRIXHANDLE h) { return find(h) ? 1 : 0; }

uint32_t ulMatrix_Alloc(QVMATRIXHANDLE h, uint32_t rows, uint32_t cols) {
  Eigen::MatrixXd* m = find(h);
  if (!m) return invalid();
  // The largest size takes 4096 x 4096 x 8 bytes, 128 MiB. Earlier elements are lost even when the
  // size stays the same.
  if (rows > 4096 || cols > 4096)
    return ulError_Set(kBadParam, qv::format("Matrix of %u x %u elements too large", rows, cols).c_str());
  *m = Eigen::MatrixXd::Zero(rows, cols);
  return 0;
}

uint32_t ulMatrix_GetSize(QVMATRIXHANDLE h, uint32_t* rows, uint32_t* cols) {
  Eigen::MatrixXd* m = find(h);
  if (!m) return invalid();
  if (!rows || !cols) return ulError_Set(kBadParam, "No variable for the matrix size");
  *rows = static_cast<uint32_t>(m->rows());
  *cols = static_cast<uint32_t>(m->cols());
  return 0;
}

uint32_t ulMatrix_SetValue(QVMATRIXHANDLE h, uint32_t row, uint32_t col, double value) {
  Eigen::MatrixXd* m = find(h);
  if (!m) return invalid();
  if (row >= m->rows() || col >= m->cols())
    return ulError_Set(kOutOfRange, qv::format("Element (%u, %u) outside the matrix", row, col).c_str());
  (*m)(row, col) = value;
  return 0;
}

uint32_t ulMatrix_GetValue(QVMATRIXHANDLE h, uint32_t row, uint32_t col, double* value) {
  Eigen::MatrixXd* m = find(h);
  if (!m) return invalid();
  if (!value) return ulError_Set(kBadParam, "No variable for the matrix element");
  if (row >= m->rows() || col >= m->cols())
    return ulError_Set(kOutOfRange, qv::format("Element (%u, %u) outside the matrix", row, col).c_str());
  *value = (*m)(row, col);
  return 0;
}

uint32_t ulMatrix_Eigenvectors(QVMATRIXHANDLE source, QVMATRIXHANDLE vectors, QVMATRIXHANDLE values) {
  Eigen::MatrixXd *a = find(source), *v = find(vectors), *l = find(values);
  if (!a || !v || !l) return invalid();
  // The results are written one after the other, so a shared matrix would lose the source or the
  // vectors.
  if (v == a || l == a || v == l) return ulError_Set(kBadParam, "Eigen decomposition needs three different matrices");
  const Eigen::Index n = a->rows();
  if (n == 0 || a->cols() != n) return ulError_Set(kBadParam, "Eigen decomposition of a matrix that is not square");
  if (v->rows() < n || v->cols() < n || l->rows() < n || l->cols() < 1)
    return ulError_Set(kBadParam, "Matrices for eigenvectors or eigenvalues too small");
  // Looks at the whole matrix, so a NaN above the diagonal is refused although the solver reads
  // the lower triangle.
  if (!a->allFinite()) return ulError_Set(kBadParam, "Eigen decomposition of a matrix with non-finite elements");
  // The solver keeps its results itself; until it succeeds, both outputs hold their old contents.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(*a);
  if (solver.info() != Eigen::Success) return ulError_Set(0x9000000, "Eigen decomposition did not converge");
  v->setZero();
  l->setZero();
  // For rows (2, 1) and (1, 2) the values are 1 and 3, with column 0 along (1, -1) and column 1
  // along (1, 1), signs aside.
  v->topLeftCorner(n, n) = solver.eigenvectors();
  l->col(0).head(n) = solver.eigenvalues();
  return 0;
}
