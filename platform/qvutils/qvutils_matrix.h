// Matrices of doubles on handles, with the eigen decomposition of symmetric matrices.
#pragma once

#include <cstdint>

using QVMATRIXHANDLE = void*;

uint32_t ulMatrix_CreateHandle(QVMATRIXHANDLE* h);  // an empty 0 x 0 matrix
uint32_t ulMatrix_DeleteHandle(QVMATRIXHANDLE* h);
uint32_t ulMatrix_IsHandleValid(QVMATRIXHANDLE h);  // non-zero when valid
// New size, every element 0 (at most 4096 x 4096).
uint32_t ulMatrix_Alloc(QVMATRIXHANDLE h, uint32_t rows, uint32_t cols);
uint32_t ulMatrix_GetSize(QVMATRIXHANDLE h, uint32_t* rows, uint32_t* cols);
uint32_t ulMatrix_SetValue(QVMATRIXHANDLE h, uint32_t row, uint32_t col, double value);
uint32_t ulMatrix_GetValue(QVMATRIXHANDLE h, uint32_t row, uint32_t col, double* value);
// Eigenvectors and eigenvalues of the symmetric n x n matrix source (its lower triangle
// is used). The vectors become the columns of vectors, the values the first column of
// values, in increasing order of value, each vector of length 1; both must be allocated
// with at least n rows (and n columns for vectors); elements beyond are set to 0.
uint32_t ulMatrix_Eigenvectors(QVMATRIXHANDLE source, QVMATRIXHANDLE vectors, QVMATRIXHANDLE values);
