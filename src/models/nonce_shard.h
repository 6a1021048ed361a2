#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

// One of N contiguous, disjoint slices of a nonce range, as a cluster scheduler hands
// out the tasks of one job: every nonce of the range lies in exactly one slice, and the
// slices differ in size by one nonce at most (the first ones take the remainder).
class NonceShard {
public:
    int index = 0; // from 0
    int count = 1;

    struct Slice {
        qint64 start;
        qint64 end; // inclusive
        bool operator==(const Slice&) const = default;
    };

    // "I/N" as given on a command line: I from 0 to N - 1. A sentence saying what is
    // wrong with any other text.
    static std::variant<NonceShard, QString> parse(const QString& text);
    // The slice of [start, end]; a sentence when the range has fewer nonces than there
    // are slices (a task with nothing to mine is a mistake, not a success).
    std::variant<Slice, QString> sliceOf(qint64 start, qint64 end) const;

    bool operator==(const NonceShard&) const = default;
};
