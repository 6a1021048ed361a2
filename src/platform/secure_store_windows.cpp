// Windows: the Credential Manager has no lock of its own, so its "no entry" holds.
#include "platform/secure_store.h"

QCoro::Task<void> SecureStore::_confirmAbsent(QString)
{
    co_return;
}
