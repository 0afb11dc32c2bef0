#include "platform/gui/EventLoop.h"

#include <QByteArray>
#include <QtGlobal>

void PreferPlainEventLoop()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArray("1"));
}
