#pragma once

#include <functional>

// Whether the computer is kept awake: only while mining, and only when the user asked
// for it. Tells the process-wide wake lock about changes only, so with the setting off
// the platform is never asked anything.
class KeepAwake {
public:
    // `onRefused` runs each time the platform refuses to keep the computer awake.
    explicit KeepAwake(std::function<void()> onRefused = {}) : _onRefused(std::move(onRefused)) {}
    ~KeepAwake();

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    void setMining(bool mining);

private:
    void _apply();

    bool _enabled = false;
    bool _mining = false;
    bool _holding = false;
    std::function<void()> _onRefused;
};
