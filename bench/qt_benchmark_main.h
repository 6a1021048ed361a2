#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The benchmarks of a program that needs Qt's event loop: a QCoreApplication, then every
// benchmark the flags select.
inline int runBenchmarksWithQt(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
