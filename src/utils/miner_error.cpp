/*
 * Turns a caught exception into display text; the pointer form rethrows it to recover its type,
 * then uses the reference form.
 */
#include "utils/miner_error.h"

QString errorText(const std::exception& e)
{
    if (auto mine = dynamic_cast<const MinerError*>(&e))
        return QStringLiteral("Exception: ") + mine->message();
    return QString::fromStdString(e.what());
}

QString errorText(std::exception_ptr e)
{
    try {
        // The pointer must not be null: rethrowing a null one is undefined.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
