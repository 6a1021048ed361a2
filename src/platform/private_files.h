#pragma once

#include <QString>

// The profile holds the history, the node's host and user name and the sealed keys: it is
// the user's alone, whatever the umask a desktop or a shell set.
namespace PrivateFiles {

// Every file and folder this process creates from now on is for its user only.
void restrictProcess();
// The folder made 0700 and each file in it 0600 (links left alone), for profiles that an
// earlier version wrote under a looser umask. Logs what it changed; never fails.
void tighten(const QString& folder);

} // namespace PrivateFiles
