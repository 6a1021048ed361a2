// Reads of small files from outside stop at their bound, however the bytes arrive.
#include "platform/bounded_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kBound = 1000;

std::optional<BoundedFile::Fault> faultOf(const std::variant<QByteArray, BoundedFile::Failure>& read)
{
    if (const auto* failure = std::get_if<BoundedFile::Failure>(&read))
        return failure->fault;
    return std::nullopt;
}

} // namespace

TEST(BoundedFile, AFileIsReadWholeUpToItsBoundAndRefusedPastIt)
{
    QTemporaryDir folder;
    for (const qsizetype size : {qsizetype(0), kBound}) {
        const QString path = folder.filePath(QString::number(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        file.close();
        const auto read = BoundedFile::read(path, kBound);
        ASSERT_EQ(faultOf(read), std::nullopt) << size;
        EXPECT_EQ(std::get<QByteArray>(read), QByteArray(size, 'x'));
    }
    const QString over = folder.filePath("over");
    QFile file(over);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kBound + 1, 'x'));
    file.close();
    EXPECT_EQ(faultOf(BoundedFile::read(over, kBound)), BoundedFile::Fault::TooLarge);
    // Devices that tell no size and never end.
    EXPECT_EQ(faultOf(BoundedFile::read("/dev/zero", kBound)), BoundedFile::Fault::TooLarge);
    EXPECT_EQ(faultOf(BoundedFile::read("/dev/full", kBound)), BoundedFile::Fault::TooLarge);
    EXPECT_EQ(faultOf(BoundedFile::read(folder.filePath("none"), kBound)), BoundedFile::Fault::Missing);
}
