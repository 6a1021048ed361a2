#pragma once

#include "platform/identity_file.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "support/await_task.h"

#include <QFile>

// Nothing of the identities left by an earlier test of the same program: their keyring
// entries, their settings and their file.
inline void forgetStoredIdentities()
{
    for (const char* key : {"encrypted_identities", "identity_password_hash", "identity_master_key"}) {
        awaitTask(SecureStore::instance().remove(key));
        PreferencesStore::instance().remove(key);
    }
    for (const char* key : {"default_identity_id", "identity_auth_method", "identity_auth_enabled"})
        PreferencesStore::instance().remove(key);
    QFile::remove(IdentityFile::defaultPath());
}
