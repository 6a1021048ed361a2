#pragma once

#include "app/app_context.h"
#include "screens/settings_screen.h"

// The application context of a UI test program, made by its main(): a desktop that
// tells neither its idle time nor its power source, and an autostart entry in the
// program's own temporary folder.
AppContext& testAppContext();
void setTestAppContext(AppContext* context);

inline SettingsScreen::Power testSettingsPower()
{
    AppContext& context = testAppContext();
    return {context.policy(), context.autostart(), context.facilities()};
}
