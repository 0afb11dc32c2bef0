#include "platform/gui/EventLoop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QtGlobal>
#include <thread>

void PreferPlainEventLoop()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArray("1"));
}

void RunKeepingEventsFlowing(const std::function<void()>& job)
{
    if (QCoreApplication::instance() == nullptr) {
        job();
        return;
    }
    QEventLoop loop;
    std::thread worker([&] {
        job();
        // Queued: delivered by the loop below once it runs, whenever the job ends.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}
