#pragma once

#include "models/node_settings.h"
#include "support/await_task.h"

// Points the stored node settings at a node on 127.0.0.1 (the test program's own
// preferences and keyring, see test_main.cpp).
inline void pointNodeSettingsAt(quint16 port, bool ssl = false, const QString& user = {},
                                const QString& password = {}, int cpuCores = 1)
{
    awaitTask(NodeSettings{.host = "127.0.0.1", .port = port, .username = user,
                           .password = password, .useSsl = ssl, .cpuCores = cpuCores}
                  .save());
}
