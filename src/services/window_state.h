#pragma once

#include <QByteArray>

// Where the main window was and how large, kept in the preferences ("window_geometry")
// so the next start opens it the same way.
namespace WindowState {

QByteArray loadGeometry();
// A store that cannot be written is logged: losing the size is no reason to stop a quit.
void saveGeometry(const QByteArray& geometry);
// Whether the user has been told once that a closed window keeps mining in the tray
// ("tray_hint_shown").
bool trayHintShown();
void setTrayHintShown();

} // namespace WindowState
