#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>

namespace {
int lifetimeMs = Clipboard::kSecretLifetimeMs;
}

void Clipboard::putText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

void Clipboard::putSecret(const QString& secret)
{
    auto* data = new QMimeData;
    data->setText(secret);
    // KDE's Klipper (and managers that follow it) leave such entries out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    QTimer::singleShot(lifetimeMs, qApp, [secret] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->text() == secret)
            clipboard->clear();
    });
}

void Clipboard::putPng(const QByteArray& png)
{
    auto* data = new QMimeData;
    data->setImageData(QImage::fromData(png, "PNG"));
    data->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(data);
}

void Clipboard::setSecretLifetime(int ms)
{
    lifetimeMs = ms;
}

int Clipboard::secretLifetime()
{
    return lifetimeMs;
}
