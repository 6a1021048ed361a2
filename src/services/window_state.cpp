#include "services/window_state.h"

#include "platform/preferences_store.h"
#include "utils/log.h"
#include "utils/miner_error.h"

namespace {
const QString kGeometryKey = QStringLiteral("window_geometry");
const QString kTrayHintKey = QStringLiteral("tray_hint_shown");
}

namespace WindowState {

QByteArray loadGeometry()
{
    try {
        return QByteArray::fromBase64(PreferencesStore::instance().getString(kGeometryKey).value_or(QString()).toLatin1());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading the window geometry: %1").arg(errorText(e)));
    }
    return {};
}

void saveGeometry(const QByteArray& geometry)
{
    try {
        PreferencesStore::instance().setString(kGeometryKey, QString::fromLatin1(geometry.toBase64()));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving the window geometry: %1").arg(errorText(e)));
    }
}

bool trayHintShown()
{
    try {
        return PreferencesStore::instance().getBool(kTrayHintKey).value_or(false);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error reading whether the tray was explained: %1").arg(errorText(e)));
    }
    return false;
}

void setTrayHintShown()
{
    try {
        PreferencesStore::instance().setBool(kTrayHintKey, true);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving that the tray was explained: %1").arg(errorText(e)));
    }
}

} // namespace WindowState
