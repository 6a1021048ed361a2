#include "models/worker_report.h"

#include <gtest/gtest.h>

// A report crosses the thread boundary as a map and arrives as it was sent; a map that
// is no report (the worker's port, a status nobody knows) is not taken for one.
TEST(WorkerReport, CrossesAsAMapAndReadsBackAsSent)
{
    using Kind = WorkerReport::Kind;
    const WorkerReport reports[] = {
        {.kind = Kind::Ready, .workerId = 0, .jobId = "1", .lastProcessedNonce = -1},
        {.kind = Kind::Progress, .workerId = 3, .jobId = "1", .lastProcessedNonce = 4'294'967'295, .hashesProcessed = 812},
        {.kind = Kind::BatchComplete, .workerId = 1, .jobId = "2", .lastProcessedNonce = 19'999, .hashesProcessed = 10'000},
        {.kind = Kind::SolutionFound, .workerId = 2, .jobId = "2", .lastProcessedNonce = 12'345, .hashesProcessed = 45,
         .nonce = 12'345, .hash = "0000ab", .timestamp = 1'797'000'000},
        {.kind = Kind::Error, .workerId = 0, .jobId = "3", .lastProcessedNonce = 0, .error = "Invalid hexadecimal text"},
    };
    for (const WorkerReport& report : reports) {
        const QVariantMap message = report.toMessage();
        EXPECT_EQ(message.value("status"), WorkerReport::nameOf(report.kind));
        EXPECT_EQ(WorkerReport::fromMessage(message), report) << message.value("status").toString().toStdString();
    }
    EXPECT_EQ(WorkerReport::fromMessage({{"port", 1}}), std::nullopt);
    EXPECT_EQ(WorkerReport::fromMessage({{"status", "won"}, {"workerId", 1}}), std::nullopt);
}
