#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>

namespace {

int lifetimeMs = Clipboard::kSecretLifetimeMs;

// Only while the clipboard still holds exactly what we put there: something the user
// copied since is theirs, and replacing it has already deleted our data.
void takeBack(const QMimeData* data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->mimeData() == data)
        clipboard->clear();
}

void put(QMimeData* data, Clipboard::Kind kind)
{
    if (kind == Clipboard::Kind::Secret) {
        // KDE's Klipper (and managers that follow it) leave such entries out of their history.
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
        // Both end with the data: once the clipboard holds something else there is
        // nothing left to take back. Quitting matters because the clipboard outlives
        // us (a clipboard manager, or the system's own on Windows and macOS).
        QTimer::singleShot(lifetimeMs, data, [data] { takeBack(data); });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, data, [data] { takeBack(data); });
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

void Clipboard::putText(const QString& text, Kind kind)
{
    auto* data = new QMimeData;
    data->setText(text);
    put(data, kind);
}

void Clipboard::putPng(const QByteArray& png, Kind kind)
{
    auto* data = new QMimeData;
    data->setImageData(QImage::fromData(png, "PNG"));
    data->setData(QStringLiteral("image/png"), png);
    put(data, kind);
}

QString Clipboard::copiedMessage(const QString& what, Kind kind)
{
    const QString copied = QStringLiteral("%1 copied to clipboard").arg(what);
    if (kind == Kind::Plain)
        return copied;
    return copied + QStringLiteral(" (cleared in %1 s)").arg(kSecretLifetimeMs / 1000);
}

void Clipboard::setSecretLifetime(int ms)
{
    lifetimeMs = ms;
}

int Clipboard::secretLifetime()
{
    return lifetimeMs;
}
