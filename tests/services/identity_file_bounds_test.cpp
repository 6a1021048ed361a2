// The identities file holds what the app itself may write, refuses to write more, and
// whatever stands in its place that cannot be read is set aside whole on request.
#include "models/identity_list.h"
#include "platform/identity_file.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/failure_of.h"
#include "support/file_bytes.h"
#include "support/fresh_identities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// An export document of `count` profile IDs, from `first` on.
QString exportOf(int count, int first = 1)
{
    Json identities = Json::array();
    for (int n = first; n < first + count; ++n)
        identities.push_back(Json{{"name", QStringLiteral("Imported %1").arg(n).toStdString()},
                                  {"address", QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0')).toStdString()}});
    return QString::fromStdString(Json{{"identities", identities}, {"version", "1.0"}}.dump());
}

QStringList backups()
{
    return QFileInfo(IdentityFile::defaultPath()).dir().entryList({"identities.json.unreadable-*"}, QDir::AllEntries);
}

class IdentityFileBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetStoredIdentities();
        for (const QString& kept : backups()) {
            const QString path = QFileInfo(IdentityFile::defaultPath()).dir().filePath(kept);
            QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        }
    }
    QByteArray file() const { return readFileBytes(IdentityFile::defaultPath()); }
};

} // namespace

TEST_F(IdentityFileBounds, AnImportOfTenThousandIdentitiesIsStoredAndReadBack)
{
    IdentityService service;
    EXPECT_EQ(awaitTask(service.importIdentitiesFromJson(exportOf(10'000))).size(), 10'000);
    EXPECT_GT(file().size(), 4 << 20);
    IdentityService later;
    const QList<Identity> stored = awaitTask(later.getIdentities());
    ASSERT_EQ(stored.size(), 10'000);
    EXPECT_EQ(stored.last().name, "Imported 10000");
}

TEST_F(IdentityFileBounds, AnImportPastTheBoundIsRefusedBeforeAnythingIsWritten)
{
    IdentityService service(PlatformStorageService::_instance(), IdentityFile::defaultPath(), 64 * 1024);
    awaitTask(service.importIdentitiesFromJson(exportOf(100)));
    const QByteArray before = file();
    const std::optional<QString> defaultBefore = PreferencesStore::instance().getString("default_identity_id");
    const std::string refused = failureOf(service.importIdentitiesFromJson(exportOf(100, 101)));
    EXPECT_EQ(refused.rfind("Your identities would take ", 0), 0u) << refused;
    EXPECT_NE(refused.find("nothing was changed"), std::string::npos) << refused;
    EXPECT_EQ(file(), before);
    EXPECT_EQ(PreferencesStore::instance().getString("default_identity_id"), defaultBefore);
    EXPECT_EQ(awaitTask(service.getIdentities()).size(), 100);
}

// Too large, a folder, a device that never ends, or cut short: told, never read as none,
// and set aside whole on request, keeping every whole identity before a break.
TEST_F(IdentityFileBounds, WhatCannotBeReadIsSetAsideWholeAndTheReadableIdentitiesGoOn)
{
    IdentityService service;
    const QString path = IdentityFile::defaultPath();
    const auto plantTwoCutShort = [&] {
        awaitTask(service.importIdentitiesFromJson(exportOf(2)));
        const QByteArray whole = file();
        ASSERT_TRUE(writeFileBytes(path, whole.left(whole.indexOf("},{") + 30)));
    };
    const struct {
        const char* what;
        std::function<void()> plant;
        QStringList kept;
    } cases[] = {
        {"larger than the bound", [&] { QFile f(path); ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(IdentityList::kMaxBytes + 1)); }, {}},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path) && writeFileBytes(path + "/inside", "kept")); }, {}},
        {"a device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); }, {}},
        {"cut short in its second identity", plantTwoCutShort, {"Imported 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.plant();
        const QFileInfo planted(path);
        const bool plantedDir = planted.isDir(), plantedLink = planted.isSymLink();
        const qint64 plantedSize = planted.size();
        try {
            awaitTask(service.getIdentities());
            ADD_FAILURE() << "read";
        } catch (const IdentitiesUnreadable& e) {
            EXPECT_TRUE(e.canSetAside) << e.message().toStdString();
        }
        const QString told = awaitTask(service.setAsideUnreadable());
        ASSERT_EQ(backups().size(), 1);
        EXPECT_TRUE(told.contains(backups().first())) << told.toStdString();
        const QFileInfo aside(QFileInfo(path).dir().filePath(backups().first()));
        EXPECT_EQ(aside.isDir(), plantedDir);
        EXPECT_EQ(aside.isSymLink(), plantedLink);
        EXPECT_TRUE(plantedDir ? QFile::exists(aside.filePath() + "/inside") : aside.size() == plantedSize) << "moved whole";
        QStringList names;
        for (const Identity& identity : awaitTask(service.getIdentities()))
            names.append(identity.name);
        EXPECT_EQ(names, c.kept);
    }
}
