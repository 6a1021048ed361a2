#pragma once

#include <QColor>
#include <QIcon>

// Small line icons drawn in code, so they look the same on every desktop and need no
// icon theme or emoji font.
namespace Icons {

QIcon bell(bool active, const QColor& color);
QIcon sweep(const QColor& color);
QIcon plus(const QColor& color);
QIcon history(const QColor& color);
QIcon refresh(const QColor& color);
QIcon search(const QColor& color);
QIcon send(const QColor& color);
QIcon play(const QColor& color);
QIcon download(const QColor& color);
QIcon back(const QColor& color);
QIcon person(const QColor& color);
QIcon link(const QColor& color);

} // namespace Icons
