// The X server's own count of the time since its last input event (MIT-SCREEN-SAVER), on
// a connection of our own: the core links no Qt Gui, and the app's window may not be on X.
#include "platform/idle_source.h"

#include <QCoreApplication>

// Last: Xlib's macros (None, Bool, Status, ...) would break the Qt and QCoro headers.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

class X11IdleSource final : public IdleSource {
public:
    explicit X11IdleSource(QByteArray display) : _displayName(std::move(display)) {}
    ~X11IdleSource() override
    {
        if (_display)
            XCloseDisplay(_display);
    }
    X11IdleSource(const X11IdleSource&) = delete;
    X11IdleSource& operator=(const X11IdleSource&) = delete;

    // One round trip to a local server: answered at once, so it need not wait on the loop.
    QCoro::Task<std::optional<qint64>> ask() override { co_return idleNow(); }

    QString name() const override
    {
        return QCoreApplication::translate("IdleMonitor", "the X11 screen saver extension");
    }

private:
    std::optional<qint64> idleNow()
    {
        if (!connected())
            return std::nullopt;
        XScreenSaverInfo info{};
        if (XScreenSaverQueryInfo(_display, DefaultRootWindow(_display), &info) == 0)
            return std::nullopt;
        return qint64(info.idle);
    }

    // Tried once: a server that was not there, or lacks the extension, stays so for us.
    bool connected()
    {
        if (_display || _triedToConnect)
            return _display != nullptr;
        _triedToConnect = true;
        if (_displayName.isEmpty())
            return false;
        _display = XOpenDisplay(_displayName.constData());
        int eventBase = 0;
        int errorBase = 0;
        if (_display && !XScreenSaverQueryExtension(_display, &eventBase, &errorBase)) {
            XCloseDisplay(_display);
            _display = nullptr;
        }
        return _display != nullptr;
    }

    const QByteArray _displayName;
    Display* _display = nullptr;
    bool _triedToConnect = false;
};

} // namespace

std::unique_ptr<IdleSource> x11IdleSource(QByteArray display)
{
    return std::make_unique<X11IdleSource>(std::move(display));
}
