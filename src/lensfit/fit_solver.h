#pragma once
// The solver settings every fit of this folder shares: dense normal equations (a dozen
// parameters at most against thousands of residuals), one thread (the same answer on
// every run), a bounded number of iterations, and nothing printed.
#include <ceres/ceres.h>

void SolveQuietly(ceres::Problem& problem, int maxIterations, ceres::Solver::Summary& summary);
