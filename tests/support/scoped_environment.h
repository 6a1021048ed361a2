#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// Sets (or, given none, removes) one environment variable while it exists, and puts back
// what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<QByteArray> value) : _name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            _previous = qgetenv(name);
        apply(value);
    }
    ~ScopedEnvironment() { apply(_previous); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(_name, *value);
        else
            qunsetenv(_name);
    }

    const char* _name;
    std::optional<QByteArray> _previous;
};
