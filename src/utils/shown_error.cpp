#include "utils/shown_error.h"

#include "utils/miner_error.h"

namespace {
const QString kStoredPrefix = QStringLiteral("Exception: ");
}

QString userText(const std::exception& e)
{
    return shownErrorText(errorText(e));
}

QString shownErrorText(const QString& stored)
{
    return stored.startsWith(kStoredPrefix) ? stored.mid(kStoredPrefix.size()) : stored;
}
