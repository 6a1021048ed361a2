#include "platform/atomic_file.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A file system that takes only the first `bytes` of any file, as a nearly full disk
// does: writes past it fail (EFBIG, which the process is told by a signal it ignores).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_before);
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = _before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_before);
        std::signal(SIGXFSZ, _signal);
    }

private:
    rlimit _before{};
    void (*_signal)(int) = nullptr;
};

QStringList folderEntries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(AtomicFile, AWriteThatTheDiskCannotHoldLeavesTheFileAsItWasAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("identities.json");
    const QByteArray before(1260, 'k');
    ASSERT_EQ(AtomicFile::write(path, before), std::nullopt);

    std::optional<QString> failed;
    {
        const FileSizeLimit nearlyFull(4096);
        failed = AtomicFile::write(path, QByteArray(64 * 1024, 'n'));
    }
    ASSERT_TRUE(failed.has_value()) << "the write was reported as done";
    EXPECT_EQ(*failed, QStringLiteral("The disk is full: %1 was not changed. Free some space and try again.")
                           .arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(folderEntries(dir), QStringList{"identities.json"}) << "no temporary file is left behind";
}

TEST(AtomicFile, TheNewFileIsWholeAndPrivateWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/QuorixMiner.json");
    const mode_t umaskBefore = ::umask(022);
    const std::optional<QString> failed = AtomicFile::write(path, "{\"a\": 1}\n");
    ::umask(umaskBefore);
    ASSERT_EQ(failed, std::nullopt);
    EXPECT_EQ(readFileBytes(path), "{\"a\": 1}\n");
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"QuorixMiner.json"});
}

TEST(AtomicFile, AFolderWhereTheFileShouldBeFailsWithTheSystemsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeFileBytes(dir.filePath("not-a-folder"), "x"));
    const std::optional<QString> failed = AtomicFile::write(dir.filePath("not-a-folder/prefs.json"), "{}");
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, QDir::toNativeSeparators(dir.filePath("not-a-folder/prefs.json")) + " was not changed: Not a directory.");
    EXPECT_EQ(readFileBytes(dir.filePath("not-a-folder")), "x");
}
