// The password gate in front of the identities, and the master key behind it.
#include "services/identity_service.h"

#include "platform/preferences_store.h"
#include "services/platform_auth_service.h"
#include "utils/log.h"

namespace {
const QString kMethodKey = QStringLiteral("identity_auth_method");
const QString kEnabledKey = QStringLiteral("identity_auth_enabled");
} // namespace

QCoro::Task<IdentityService::PasswordCheck> IdentityService::checkPassword(QString password)
{
    try {
        const auto guard = co_await _lock.lock();
        const IdentityVault::Check check = co_await _vault.check(password);
        switch (check) {
        case IdentityVault::Check::Correct:
            co_return PasswordCheck::Correct;
        case IdentityVault::Check::Incorrect:
            co_return PasswordCheck::Incorrect;
        case IdentityVault::Check::NoPassword:
            break;
        }
        co_return PasswordCheck::NoPassword;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error verifying password: %1").arg(errorText(e)));
        throw;
    }
}

QCoro::Task<bool> IdentityService::verifyPassword(QString password)
{
    try {
        const PasswordCheck check = co_await checkPassword(password);
        co_return check == PasswordCheck::Correct;
    } catch (const std::exception&) {
        // logged by checkPassword; a password that cannot be checked opens nothing
    }
    co_return false;
}

QCoro::Task<bool> IdentityService::setPassword(QString password)
{
    try {
        const auto guard = co_await _lock.lock();
        co_await _vault.setPassword(password);
        co_await setAuthMethod(QStringLiteral("password"));
        co_return true;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error setting password: %1").arg(errorText(e)));
    }
    co_return false;
}

QCoro::Task<bool> IdentityService::hasPasswordSet()
{
    const auto guard = co_await _lock.lock();
    co_return co_await _vault.hasPassword();
}

QCoro::Task<IdentityService::PasswordState> IdentityService::passwordState()
{
    const auto guard = co_await _lock.lock();
    co_return co_await _vault.passwordState();
}

QCoro::Task<QString> IdentityService::getAuthMethod()
{
    co_return PreferencesStore::instance().getString(kMethodKey).value_or(QStringLiteral("biometric"));
}

QCoro::Task<void> IdentityService::setAuthMethod(QString method)
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setString(kMethodKey, method);
    co_await prefs.flushed();
}

QCoro::Task<bool> IdentityService::isAuthenticationEnabled()
{
    co_return PreferencesStore::instance().getBool(kEnabledKey).value_or(false);
}

QCoro::Task<void> IdentityService::setAuthenticationEnabled(bool enabled)
{
    const auto guard = co_await _lock.lock();
    if (enabled)
        _vault.lock(); // the gate opens anew with the password
    else
        co_await _vault.removePassword(); // nothing is sealed under a password the gate no longer asks for
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setBool(kEnabledKey, enabled);
    co_await prefs.flushed();
}

QCoro::Task<bool> IdentityService::authenticate()
{
    if (!co_await isAuthenticationEnabled()) {
        logLine(QStringLiteral("Authentication is disabled"));
        co_return true;
    }
    if (isUnlocked()) {
        logLine(QStringLiteral("Authenticated by the password entered in this session"));
        co_return true;
    }
    const QString method = co_await getAuthMethod();
    logLine(QStringLiteral("Using auth method: %1").arg(method));
    if (method == u"biometric" && !PlatformAuthService::isBiometricAvailable())
        logLine(QStringLiteral("Biometrics not supported on this platform, falling back to password"));
    co_return co_await _passwordAuthentication();
}

QCoro::Task<bool> IdentityService::_passwordAuthentication()
{
    logLine(QStringLiteral("Password authentication not implemented in this method"));
    co_return false;
}

QCoro::Task<bool> IdentityService::isBiometricAvailable()
{
    if (!PlatformAuthService::isBiometricAvailable())
        logLine(QStringLiteral("Biometrics not supported on this platform"));
    co_return false;
}

QCoro::Task<bool> IdentityService::testBiometricAuth()
{
    co_return co_await isBiometricAvailable();
}
