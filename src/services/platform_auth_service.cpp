#include "services/platform_auth_service.h"

#include "utils/log.h"

bool PlatformAuthService::isBiometricAvailable()
{
    logLine(QStringLiteral("Biometric authentication disabled on Windows platform"));
    return false;
}
