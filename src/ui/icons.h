#pragma once

#include <QColor>
#include <QIcon>

class QAbstractButton;

// Small line icons drawn in code, so they look the same on every desktop and need no
// icon theme or emoji font.
namespace Icons {

// The application's own picture at every size it was rendered in (window, tray);
// empty where the program carries none.
QIcon application();

// Sets `icon` on a button that also has text, with a clear gap before the text: the
// styles leave only a pixel or two, so the icon carries the gap on its right.
void putBeforeText(QAbstractButton* button, const QIcon& icon, int side = 16);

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
QIcon people(const QColor& color);
QIcon lock(const QColor& color);
QIcon fingerprint(const QColor& color);
QIcon password(const QColor& color);
QIcon shield(const QColor& color);
QIcon sync(const QColor& color);
QIcon edit(const QColor& color);
QIcon checkCircle(const QColor& color);
QIcon qrCode(const QColor& color);
QIcon deleteOutline(const QColor& color);
QIcon upload(const QColor& color);
QIcon fileUpload(const QColor& color);
QIcon copy(const QColor& color);
QIcon close(const QColor& color);
QIcon eye(const QColor& color);
QIcon eyeOff(const QColor& color);
QIcon settings(const QColor& color);
QIcon save(const QColor& color);
QIcon chevronRight(const QColor& color);

} // namespace Icons
