#pragma once
// The one Qt application of the benchmark program, made by whichever benchmark asks first
// (offscreen unless the environment chooses a platform).
#include <QApplication>

#include <cstdlib>

inline QApplication& BenchApp()
{
    static int argc = 1;
    static char name[] = "vka_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
