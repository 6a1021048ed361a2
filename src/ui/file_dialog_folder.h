#pragma once

#include <QString>

// Where the open and save dialogs start: the folder the user last chose a file in
// during this run, else their documents folder, else their home folder. Never the
// program's working folder, which a user neither chose nor sees.
class FileDialogFolder {
public:
    static QString start();
    // The folder of a file the user chose.
    static void remember(const QString& chosenFile);
};
