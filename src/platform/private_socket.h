#pragma once

#include <QString>

#include <optional>

class QLocalSocket;

// Local sockets that only this user reaches: where they live, and who is at the other
// end of one.
namespace PrivateSocket {

// The full name for a socket called `name`: in the user's runtime folder (XDG_RUNTIME_DIR,
// when it is the user's own and closed to others), else in a folder of the user's own
// (0700) in the temporary folder; none when neither can be had. On Windows, `name` itself:
// a named pipe, which the server opens to this user only.
std::optional<QString> fullName(const QString& name);

// Whether the process at the other end of a connected socket runs as this user.
bool isThisUsersPeer(const QLocalSocket& socket);

} // namespace PrivateSocket
