#pragma once

#include "models/mining_job.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Each stored job's JSON text, kept between writes of the list: a change encodes
// only the records that changed, not a history of thousands.
class JobRecordCache {
public:
    // The stored list's text for these jobs (ids unique).
    QByteArray listText(const QList<MiningJob>& jobs);

private:
    struct Encoded {
        MiningJob job;
        QByteArray text;
    };
    QHash<QString, Encoded> _byId;
};
