#pragma once
// The one QApplication of a widget test program, made on first use (the offscreen
// platform under ctest), plus small helpers for looking at pictures.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/ClassicNumbers.h"
#include "platform/gui/EventLoop.h"

// The font library keeps a few caches for the life of the process; the leak checker of
// the sanitizer build is told so.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

inline QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "vka_tests";
    static char* argv[] = {name, nullptr};
    // The event loop and the numbers the program runs with.
    static QApplication* app = (PreferPlainEventLoop(), new QApplication(argc, argv));
    static const bool classic = (KeepClassicNumbers(), true);
    (void)classic;
    return *app;
}

// The widget's picture at one device pixel per pixel.
inline QImage GrabImage(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves a picture for a person to look at; the folder is under /tmp.
inline void SavePicture(const QImage& image, const std::string& name)
{
    image.save(QString::fromStdString("/tmp/vka_pictures_" + name + ".png"));
}

// Runs the event loop until the condition holds; false when the time ran out first.
inline bool Pump(const std::function<bool()>& done, int timeoutMs = 8000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
