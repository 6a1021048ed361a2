// The stored job list and its records: reading must either fail with an exception or
// give records that a save and a reload leave unchanged.
#include "fuzz_support.h"

#include "models/mining_job.h"

#include <exception>

namespace {

using Json = nlohmann::ordered_json;

void checkRecord(const MiningJob& job)
{
    const Json written = job.toJson();
    Fuzz::check(MiningJob::fromJson(written) == job, "a job read back from its JSON differs");
    Fuzz::check(MiningJob::fromJson(Json::parse(written.dump())) == job,
                "a job read back from its JSON text differs");
    if (const auto duration = job.duration())
        Fuzz::check(job.endTime && *job.endTime - job.startTime == *duration, "duration is not end - start");
}

void readRecord(const Json& value)
{
    try {
        checkRecord(MiningJob::fromJson(value));
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);

    // The list earlier versions stored, read as the job store moves it, and as setting it aside does.
    const QString text = QString::fromUtf8(input);
    const MiningJob::Salvaged salvaged = MiningJob::salvageFromText(text);
    for (const MiningJob& job : salvaged.jobs)
        checkRecord(job);
    try {
        const QList<MiningJob> jobs = MiningJob::listFromText(text);
        Fuzz::check(salvaged.jobs == jobs && salvaged.unreadable == 0,
                    "a readable list is salvaged differently from how it loads");
        Fuzz::check(MiningJob::listFromText(Fuzz::listText(jobs, [](const MiningJob& x) { return x.toJson(); })) == jobs, "a saved job list reads back different");
    } catch (const std::exception&) {
        Fuzz::check(salvaged.unreadable > 0 || salvaged.jobs.isEmpty(),
                    "an unreadable list is salvaged whole");
    }

    // Records one at a time, so that one unreadable record does not hide the others.
    // The parsed value is never copied: copying recurses once per level.
    const Json decoded = Json::parse(input.constBegin(), input.constEnd(), nullptr, false);
    if (decoded.is_discarded())
        return 0;
    if (decoded.is_array()) {
        if (!salvaged.jobs.isEmpty() || salvaged.unreadable > 0)
            Fuzz::check(size_t(salvaged.jobs.size() + salvaged.unreadable) == decoded.size(),
                        "salvaging lost count of the records");
        for (const Json& element : decoded)
            readRecord(element);
    } else {
        readRecord(decoded);
    }
    return 0;
}
