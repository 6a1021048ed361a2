#pragma once

#include "models/mining_job.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// The jobs as a CSV file (RFC 4180: comma-separated, CRLF line ends, a field quoted
// when it holds a comma, a quote or a line break, quotes doubled), UTF-8, a header
// line first. Figures read as the screens show them, except the nonce range: a file is
// read by programs too, so an open end stays the number it is stored as.
namespace JobCsv {

// In parts, for a list read a page at a time: the header line, then each page's lines.
QByteArray header();
// `running`: the ids of the jobs mining now, which tell "In Progress" from "Stopped".
QByteArray rows(const QList<MiningJob>& jobs, const QStringList& running);

} // namespace JobCsv
