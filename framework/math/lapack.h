// LAPACK routines of OpenBLAS (Fortran calling convention: every argument by address, the
// hidden lengths of character arguments as size_t after the others).
#pragma once

#include <cstddef>
#include <cstdlib>

extern "C" {

// Singular value decomposition A = U * diag(S) * VT of an m x n column-major matrix.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t jobu_len,
             std::size_t jobvt_len);

// Minimum-norm least-squares solutions of A X = B (A m x n, B max(m, n) x nrhs, column-major)
// through a singular value decomposition by divide and conquer: singular values not above
// rcond * S[0] are dropped; A is destroyed, B receives X in its first n rows.
void dgelsd_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
             const int* ldb, double* s, const double* rcond, int* rank, double* work,
             const int* lwork, int* iwork, int* info);

// Eigenvalues (wr + i wi) and optionally left/right eigenvectors of an n x n general matrix.
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, std::size_t jobvl_len,
            std::size_t jobvr_len);

void openblas_set_num_threads(int num_threads);
int openblas_get_num_threads(void);

}  // extern "C"

namespace lapack_detail {

// The thread count OPENBLAS_NUM_THREADS asks for: a whole number from 1 up, else 0.
inline int RequestedOpenBlasThreads() {
  const char* requested = std::getenv("OPENBLAS_NUM_THREADS");
  if (requested == nullptr || *requested == 0) return 0;
  char* end = nullptr;
  const long n = std::strtol(requested, &end, 10);
  return *end == 0 && n >= 1 && n <= 1024 ? static_cast<int>(n) : 0;
}

// OpenBLAS would spread each call over threads of its own, one per core (also when
// OPENBLAS_NUM_THREADS holds 0 or no number); the system runs its own threads, so every call
// stays on its caller's thread unless OPENBLAS_NUM_THREADS asks for a count. Each file that
// calls LAPACK includes this header, so the setting is made during static initialisation,
// after OpenBLAS has loaded and before the first call.
inline bool KeepOpenBlasOnTheCallersThread() {
  if (RequestedOpenBlasThreads() == 0) openblas_set_num_threads(1);
  return true;
}
inline const bool kOpenBlasOnTheCallersThread = KeepOpenBlasOnTheCallersThread();

}  // namespace lapack_detail
