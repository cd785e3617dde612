// LAPACK routines of the system's reference LAPACK (Fortran calling convention: every argument
// by address, the hidden lengths of character arguments as size_t after the others).
#pragma once

#include <cstddef>

extern "C" {

// Singular value decomposition A = U * diag(S) * VT of an m x n column-major matrix.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t jobu_len,
             std::size_t jobvt_len);

// Eigenvalues (wr + i wi) and optionally left/right eigenvectors of an n x n general matrix.
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, std::size_t jobvl_len,
            std::size_t jobvr_len);

}  // extern "C"
