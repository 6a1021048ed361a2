// The autostart entry as the desktop's own tools read it: desktop-file-validate checks it,
// and GLib's launcher (gio launch) runs it as a session does at login.
#include "platform/autostart.h"
#include "support/file_bytes.h"
#include "support/signal_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Ran {
    int exitCode = -1;
    QString output;
};

Ran run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20'000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, program + " did not finish: " + process.errorString()};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Each key's raw value in the [Desktop Entry] group.
QMap<QString, QString> mainGroup(const QByteArray& text)
{
    QMap<QString, QString> keys;
    bool inMain = false;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('['))
            inMain = line == "[Desktop Entry]";
        else if (const qsizetype equals = line.indexOf('='); inMain && equals > 0)
            keys.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return keys;
}

// A program that writes the arguments it was started with, one a line, to `record`.
bool writeRecordingProgram(const QString& path, const QString& record)
{
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record.toUtf8() + ".part' && mv '"
                              + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n";
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFileBytes(path, script)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString entryIn(const QTemporaryDir& home)
{
    return home.filePath("config/autostart/org.quorix.Miner.desktop");
}

} // namespace

TEST(Autostart, EnablingWritesAnEntryTheDesktopRunsAsTheProgramMinimizedAndDisablingRemovesIt)
{
    // Folders a user may keep the program in, up to every character the Exec key reserves.
    // GLib looks for the program before it turns "%%" back into "%", so it runs no entry for
    // a path with a "%" in it, however written: that one is read as the key's rules say.
    const struct {
        QString folder;
        bool glibRunsIt;
    } cases[] = {
        {"bin", true},
        {"Quorix Miner", true},
        {"it's \"odd\" $HOME `id` back\\slash (x) & ~more; #1 <a|b> *?", true},
        {"100% sure", false},
    };
    const QMap<QString, QString> installed = mainGroup(readFileBytes(QUORIX_INSTALLED_DESKTOP_ENTRY));
    ASSERT_FALSE(installed.isEmpty());
    for (const auto& [folder, glibRunsIt] : cases) {
        SCOPED_TRACE(folder.toStdString());
        QTemporaryDir home;
        const QString program = home.filePath(folder + "/quorix-miner");
        const QString record = home.filePath("arguments");
        ASSERT_TRUE(writeRecordingProgram(program, record));
        Autostart autostart(entryIn(home));
        EXPECT_FALSE(autostart.isEnabled());

        ASSERT_EQ(autostart.enable(program).value_or("").toStdString(), "");
        EXPECT_TRUE(autostart.isEnabled());
        const Ran validated = run("desktop-file-validate", {autostart.entryPath()});
        EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
        EXPECT_EQ(validated.output.toStdString(), "");
        const QMap<QString, QString> keys = mainGroup(readFileBytes(autostart.entryPath()));
        for (const char* key : {"Name", "Comment", "Icon"})
            EXPECT_EQ(keys.value(key).toStdString(), installed.value(key).toStdString()) << key;
        EXPECT_EQ(keys.value("Name").toStdString(), "Quorix Miner");
        EXPECT_EQ(keys.value("X-GNOME-Autostart-enabled").toStdString(), "true");

        if (glibRunsIt) {
            const Ran launched = run("gio", {"launch", autostart.entryPath()});
            ASSERT_EQ(launched.exitCode, 0) << launched.output.toStdString();
            ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(record); })) << "the entry did not run the program";
            EXPECT_EQ(readFileBytes(record).toStdString(), (program + "\n--minimized\n").toStdString());
        } else {
            EXPECT_EQ(keys.value("Exec").toStdString(),
                      QString("\"%1\" --minimized").arg(QString(program).replace("%", "%%")).toStdString());
        }

        EXPECT_EQ(autostart.disable().value_or("").toStdString(), "");
        EXPECT_FALSE(QFileInfo::exists(autostart.entryPath()));
        EXPECT_FALSE(autostart.isEnabled());
        EXPECT_EQ(autostart.disable().value_or("").toStdString(), "") << "removing what is not there";
    }
}

TEST(Autostart, TheEntryLivesInTheAutostartFolderOfXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QString fallback = QDir::homePath() + "/.config/autostart/org.quorix.Miner.desktop";
    const struct {
        std::optional<QByteArray> value;
        QString expected;
    } cases[] = {
        {"/srv/someone/settings", "/srv/someone/settings/autostart/org.quorix.Miner.desktop"},
        {std::nullopt, fallback},
        {"", fallback},
        {"relative/settings", fallback}, // only an absolute path counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)").toStdString());
        if (c.value)
            qputenv("XDG_CONFIG_HOME", *c.value);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(Autostart::defaultEntryPath().toStdString(), c.expected.toStdString());
        EXPECT_EQ(Autostart().entryPath().toStdString(), c.expected.toStdString());
    }
    wasSet ? qputenv("XDG_CONFIG_HOME", saved) : qunsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, AnEntryThatCannotBeWrittenOrRemovedAnswersTheSentence)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    ASSERT_TRUE(writeFileBytes(home.filePath("config/autostart"), "a file where the folder should be"));
    Autostart blocked(entryIn(home));
    const std::optional<QString> notWritten = blocked.enable("/usr/bin/quorix-miner");
    ASSERT_TRUE(notWritten);
    EXPECT_TRUE(notWritten->startsWith("Quorix Miner will not start with the desktop: ")) << notWritten->toStdString();
    EXPECT_TRUE(notWritten->contains(blocked.entryPath())) << notWritten->toStdString();
    EXPECT_FALSE(blocked.isEnabled());

    const std::optional<QString> unfit = Autostart(home.filePath("other.desktop")).enable("/opt/line\nbreak/quorix-miner");
    ASSERT_TRUE(unfit);
    EXPECT_TRUE(unfit->startsWith("Quorix Miner will not start with the desktop: ")) << unfit->toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath("other.desktop")));

    ASSERT_TRUE(QDir().mkpath(home.filePath("folder.desktop")));
    const std::optional<QString> notRemoved = Autostart(home.filePath("folder.desktop")).disable();
    ASSERT_TRUE(notRemoved);
    EXPECT_TRUE(notRemoved->startsWith("Quorix Miner will still start with the desktop: ")) << notRemoved->toStdString();
}

TEST(Autostart, AnEntryTheDesktopSwitchedOffIsNotEnabled)
{
    const struct {
        QByteArray text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=quorix-miner --minimized\n", true},
        {"[Desktop Entry]\nExec=quorix-miner --minimized\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=quorix-miner --minimized\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=quorix-miner --minimized\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=quorix-miner --minimized\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nExec=quorix-miner --minimized\n[Desktop Action Quit]\nHidden=true\n", true},
    };
    QTemporaryDir home;
    const Autostart autostart(home.filePath("org.quorix.Miner.desktop"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(writeFileBytes(autostart.entryPath(), c.text));
        EXPECT_EQ(autostart.isEnabled(), c.enabled);
    }
}
