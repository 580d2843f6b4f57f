#pragma once
#include <QApplication>
#include <memory>

// The application the key-press benchmarks need, on the offscreen platform.
std::unique_ptr<QApplication> MakeBenchApplication(int& argc, char** argv);
