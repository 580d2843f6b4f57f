/*
 * Solves a caller's Ceres problem in place: the parameter blocks hold the result on return, and
 * only the summary tells whether it is usable.
 */
#include "lensfit/fit_solver.h"

void SolveQuietly(ceres::Problem& problem, int maxIterations, ceres::Solver::Summary& summary) {
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
  options.num_threads = 1;
  options.max_num_iterations = maxIterations;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  options.function_tolerance = 1e-12;
  options.gradient_tolerance = 1e-14;
  options.parameter_tolerance = 1e-13;
  ceres::Solve(options, &problem, &summary);
}
