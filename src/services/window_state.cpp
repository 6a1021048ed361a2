#include "services/window_state.h"

#include "platform/preferences_store.h"
#include "utils/log.h"
#include "utils/miner_error.h"

namespace {
const QString kGeometryKey = QStringLiteral("window_geometry");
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

} // namespace WindowState
