#pragma once

#include <QByteArray>
#include <QString>

// The job list that earlier versions kept in the preferences ("mining_jobs"), kept once
// it has moved into the job database: in a file of its own beside the preferences,
// "mining_jobs-backup-{ms}.json", so that the document holds settings only and is not
// read and rewritten whole, list and all, at every start and every change.
namespace JobListBackup {

// Writes `text` durably to the file for `ms` in `folder` (the next free ms when that
// name is taken) and reads it back; answers the file's path. A file kept before with
// this very text is answered as it is, so a move that was cut short and is made again
// leaves no second copy. Fails (MinerError, a sentence naming the file) when it cannot
// be written or does not read back as written: the caller keeps the text where it was.
// Blocking: off the UI thread.
QString keep(const QString& folder, const QByteArray& text, qint64 ms);

} // namespace JobListBackup
