#pragma once

#include "platform/preferences_writer.h"

#include <QByteArray>

#include <optional>

// Reads the preferences document in time linear in its size: the top-level object is
// split by a scanner of its own, and each value is parsed on its own (a JSON object of
// tens of thousands of keys, parsed whole, costs the square of its size).
//
// A document that cannot be read whole still gives what can be read of it: every
// key whose value parses, up to where the text stops making sense.
namespace PreferencesDocument {

struct Read {
    PreferenceEntries entries;
    int unreadable = 0;            // values that did not parse
    std::optional<QString> error;  // why the document as a whole is not readable
};

Read read(const QByteArray& text);

} // namespace PreferencesDocument
