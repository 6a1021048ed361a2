// Starts a piece of work off the UI thread that writes a file after a moment, and quits
// at once: the file must be there when the process has ended.
#include "utils/off_thread.h"
#include "utils/start_detached.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    startDetached(runOffThread<bool>([path] {
                      QThread::msleep(300);
                      QFile file(path);
                      return file.open(QIODevice::WriteOnly) && file.write("done") == 4;
                  }),
                  QStringLiteral("Writing the probe's file"));
    QTimer::singleShot(10, &app, &QCoreApplication::quit);
    return app.exec();
}
