// The mining power's part of the settings page: its policies and the start with the desktop.
#include "screens/settings_screen.h"

#include "platform/autostart.h"
#include "platform/preferences_store.h"
#include "services/mining_policy_service.h"
#include "services/power_settings_store.h"
#include "utils/off_thread.h"
#include "utils/shown_error.h"
#include "widgets/snackbar.h"

#include <QCoreApplication>
#include <QPointer>

QCoro::Task<void> SettingsScreen::_loadStartWithDesktop()
{
    QPointer<SettingsScreen> self(this);
    Autostart entry = _power.autostart;
    auto reading = runOffThread<bool>([entry] { return entry.isEnabled(); });
    const bool enabled = co_await std::move(reading);
    if (!self)
        co_return;
    _startsWithDesktop = enabled;
    _powerPanel->setStartWithDesktop(enabled);
}

bool SettingsScreen::_powerEdited() const
{
    const std::optional<PowerSettings> edited = _powerPanel->settings();
    return edited != _power.policy.settings()
        || (_startsWithDesktop && *_startsWithDesktop != _powerPanel->startWithDesktop());
}

QCoro::Task<bool> SettingsScreen::_savePower()
{
    QPointer<SettingsScreen> self(this);
    const std::optional<PowerSettings> settings = _powerPanel->settings();
    if (!settings)
        co_return false;
    PreferencesStore& prefs = PreferencesStore::instance();
    PowerSettingsStore::save(prefs, *settings);
    _power.policy.setSettings(*settings);
    std::optional<QString> failure;
    try {
        co_await prefs.flushed();
    } catch (const PreferencesStore::NotWritten&) {
        // Kept in memory and in use, as the page's other settings: the save says so once.
    } catch (const std::exception& e) {
        failure = userText(e);
    }
    if (self && !failure && _startsWithDesktop && *_startsWithDesktop != _powerPanel->startWithDesktop()) {
        const bool on = _powerPanel->startWithDesktop();
        Autostart entry = _power.autostart;
        const QString program = QCoreApplication::applicationFilePath();
        auto writing = runOffThread<std::optional<QString>>(
            [entry, on, program]() mutable { return on ? entry.enable(program) : entry.disable(); });
        failure = co_await std::move(writing);
        if (self && !failure)
            _startsWithDesktop = on;
    }
    if (self && failure)
        Snackbar::showMessage(this, *failure, Snackbar::Kind::Error);
    co_return !failure;
}
