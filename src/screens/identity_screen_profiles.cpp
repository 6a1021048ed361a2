// What the node says of each identity's profile, fetched one at a time or all at once.
#include "screens/identity_screen.h"

#include "models/profile_figures.h"
#include "services/identity_service.h"
#include "services/profile_service.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "utils/shown_error.h"
#include "widgets/identity_details_dialog.h"
#include "widgets/snackbar.h"

#include <QPointer>

namespace {

// A failure names identities and a reason: longer to read than a success.
constexpr int kFailureMs = 8000;

// Uses nothing but its arguments, so it may be called after the screen has closed. With a chain
// height of 1000 and a profile height of 940 the difference is logged as 60.
void logProfile(const QString& name, const ProfileInfo& p, qint64 chainHeight)
{
    logLine(QStringLiteral("📊 Profile info received for %1:").arg(name));
    logLine(QStringLiteral("  RPS: %1").arg(p.rps));
    logLine(QStringLiteral("  Balance: %1").arg(p.balance));
    logLine(QStringLiteral("  Height: %1").arg(p.height));
    logLine(QStringLiteral("  Current Blockchain Height: %1").arg(chainHeight));
    logLine(QStringLiteral("  Height Difference: %1").arg(chainHeight - p.height));
    // Durability is written for registered profiles alone. It is a fraction turned into a
    // percentage with one decimal: 0.873 is logged as 87.3%.
    if (p.isRegistered)
        logLine(QStringLiteral("  Calculated Durability: %1%")
                    .arg(ProfileFigures::durability(chainHeight, p.height) * 100, 0, 'f', 1));
    else
        logLine(QStringLiteral("  Not registered: the node does not know this profile"));
    logLine(QStringLiteral("  Generated RPs: %1").arg(p.generatedRPs));
    logLine(QStringLiteral("  Owned Profiles: %1").arg(p.ownedProfilesCount));
    logLine(QStringLiteral("  NFT Slots: %1")
                .arg(ProfileFigures::freeNftSlots(p.rps, p.generatedRPs, p.ownedProfilesCount)));
    logLine(QStringLiteral("  Owner ID: %1").arg(p.ownerId.value_or(QStringLiteral("null"))));
    logLine(QStringLiteral("  Is Domain: %1").arg(p.isDomain ? "true" : "false"));
}

// Identities of the run that are profiles the owner holds get their figures from the
// owner's record, and count as done for this run.
void addOwnedProfiles(QHash<QString, ProfileUpdate>& updates, const QList<Identity>& run, const ProfileInfo& owner,
                      qint64 chainHeight, QSet<QString>& processed)
{
    for (const OwnedProfile& owned : owner.ownedProfiles) {
        // Addresses are compared without regard to case, so a difference in letter case between
        // the node's answer and the stored identity does not prevent a match. If two identities
        // share an address, the first in the run is taken.
        const auto entry = std::find_if(run.cbegin(), run.cend(), [&](const Identity& x) {
            return x.address.compare(owned.id, Qt::CaseInsensitive) == 0;
        });
        // The owner may hold profiles that are not among the user's identities; those are passed
        // over, and no identity is created for them.
        if (entry == run.cend())
            continue;
        // Marking the id keeps the main loop from fetching it again. If A owns B and comes first,
        // one fetch serves both. If B came first, it already has its own figures, and the insert
        // below replaces them with those from A's record.
        processed.insert(entry->id);
        logLine(QStringLiteral("Updating owned profile: %1").arg(entry->name));
        updates.insert(entry->id, ProfileUpdate{.profile = owned, .chainHeight = chainHeight});
    }
}

// "Updated {fetched} identities" when none failed; otherwise which were not updated and
// why, after how many were when some were.
void tellRun(QWidget* screen, int fetched, qsizetype updated, qsizetype total, const QStringList& failedNames,
             const QString& reason)
{
    if (failedNames.isEmpty()) {
        Snackbar::showMessage(screen, QStringLiteral("Updated %1 identities").arg(fetched), Snackbar::Kind::Success);
        return;
    }
    constexpr qsizetype kNamed = 3;
    QString who = failedNames.mid(0, kNamed).join(QStringLiteral(", "));
    if (failedNames.size() > kNamed)
        who += QStringLiteral(" and %1 more").arg(failedNames.size() - kNamed);
    const QString notUpdated = QStringLiteral("Could not update %1: %2").arg(who, reason);
    if (updated == 0)
        Snackbar::showMessage(screen, notUpdated, Snackbar::Kind::Error, kFailureMs);
    else
        Snackbar::showMessage(screen, QStringLiteral("Updated %1 of %2 identities. %3").arg(updated).arg(total).arg(notUpdated),
                              Snackbar::Kind::Warning, kFailureMs);
}

} // namespace

QCoro::Task<bool> IdentityScreen::_loadProfileInfo(Identity identity)
{
    if (identity.isLoadingProfileInfo)
        co_return false;
    QPointer<IdentityScreen> self(this);
    ProfileService& profiles = _profileService; // members are gone once the screen is
    IdentityService& store = _identityService;
    _replaceById(identity.copyWith({.isLoadingProfileInfo = true}));
    _redraw();
    Snackbar::showMessage(this, QStringLiteral("Fetching profile info for %1...").arg(identity.name),
                          Snackbar::Kind::Info, 1000);
    logLine(QStringLiteral("🔍 Fetching profile info using ID: %1").arg(identity.address));
    try {
        const ProfileInfo profile = co_await profiles.getProfileInfo(identity.address);
        const BlockchainStats stats = co_await profiles.getBlockchainStats();
        const qint64 chainHeight = stats.currentHeight;
        logProfile(identity.name, profile, chainHeight);
        if (!self)
            co_return false;
        const auto shown = std::find_if(_identities.cbegin(), _identities.cend(),
                                        [&](const Identity& x) { return x.id == identity.id; });
        if (shown == _identities.cend()) {
            logLine(QStringLiteral("❌ Identity not found in list with id=%1").arg(identity.id));
            co_return false;
        }
        logLine(QStringLiteral("📝 Updating identity at index %1 with new profile info").arg(shown - _identities.cbegin()));
        const ProfileUpdate update{.profile = profile, .chainHeight = chainHeight};
        _replaceById(update.applyTo(*shown));
        logLine(QStringLiteral("✅ Updated identity with all profile info"));
        _redraw();
        QHash<QString, ProfileUpdate> updates;
        updates.insert(identity.id, update);
        const QList<Identity> stored = co_await store.applyProfiles(updates);
        if (self)
            _showStored(stored);
        co_return true;
    } catch (const std::exception& e) {
        if (self) {
            for (Identity& entry : _identities)
                if (entry.id == identity.id)
                    entry = entry.copyWith({.isLoadingProfileInfo = false});
            _redraw();
            Snackbar::showMessage(this, QStringLiteral("Error loading profile info: %1").arg(userText(e)),
                                  Snackbar::Kind::Error);
        }
        logLine(QStringLiteral("Error loading profile info for %1: %2").arg(identity.address, errorText(e)));
    }
    co_return false;
}

// The list as the store now holds it (other changes may have come meanwhile); cards whose
// fetch is still under way keep showing it.
void IdentityScreen::_showStored(const QList<Identity>& stored)
{
    // The ids are collected before the list is replaced, because the loading marks of fetches
    // still under way are carried over from the screen's old entries. An id that is missing from
    // the stored list is simply dropped.
    QSet<QString> loading;
    for (const Identity& shown : _identities)
        if (shown.isLoadingProfileInfo)
            loading.insert(shown.id);
    _identities = stored;
    for (Identity& entry : _identities)
        if (loading.contains(entry.id))
            entry = entry.copyWith({.isLoadingProfileInfo = true});
    _redraw();
}

// The card's update button: the fetch, then its word to the user; a failure has told
// its own.
QCoro::Task<void> IdentityScreen::_updateProfile(Identity identity)
{
    QPointer<IdentityScreen> self(this);
    const bool updated = co_await _loadProfileInfo(identity);
    if (self && updated)
        Snackbar::showMessage(this, QStringLiteral("%1 updated").arg(identity.name), Snackbar::Kind::Success, 2000);
}

// The figures are handed to the store by id once the run ends, merged into what it holds
// then: identities added or renamed meanwhile stay, also when the screen has closed.
QCoro::Task<void> IdentityScreen::_updateAllIdentities()
{
    if (_identities.isEmpty()) {
        Snackbar::showMessage(this, QStringLiteral("No identities to update"), Snackbar::Kind::Info);
        co_return;
    }
    QPointer<IdentityScreen> self(this);
    ProfileService& profiles = _profileService; // the run outlives a closed screen
    IdentityService& store = _identityService;
    Snackbar::showMessage(this, QStringLiteral("Updating all identities..."), Snackbar::Kind::Info);
    QSet<QString> processed;
    QHash<QString, ProfileUpdate> updates;
    int updated = 0;
    QStringList failed; // ids, in the order of the run
    QString reason;     // the first failure's, in words for the user
    const QList<Identity> run = _identities;
    const BlockchainStats stats = co_await profiles.getBlockchainStats();
    const qint64 chainHeight = stats.currentHeight;
    for (const Identity& x : run) {
        if (processed.contains(x.id)) {
            logLine(QStringLiteral("Skipping already updated identity: %1").arg(x.name));
            continue;
        }
        processed.insert(x.id);
        try {
            const ProfileInfo profile = co_await profiles.getProfileInfo(x.address);
            updates.insert(x.id, ProfileUpdate{.profile = profile, .chainHeight = chainHeight});
            if (!profile.ownedProfiles.isEmpty()) {
                logLine(QStringLiteral("Processing %1 owned profiles for %2").arg(profile.ownedProfiles.size()).arg(x.name));
                addOwnedProfiles(updates, run, profile, chainHeight, processed);
            }
            if (self) {
                for (Identity& entry : _identities)
                    if (updates.contains(entry.id))
                        entry = updates[entry.id].applyTo(entry);
                _redraw();
            }
            ++updated;
        } catch (const std::exception& e) {
            failed.append(x.id);
            if (reason.isEmpty())
                reason = userText(e);
            logLine(QStringLiteral("Error updating identity %1: %2").arg(x.name, errorText(e)));
        }
    }
    // One that failed on its own may have come with its owner's record later on.
    failed.removeIf([&](const QString& id) { return updates.contains(id); });
    try {
        const QList<Identity> stored = co_await store.applyProfiles(updates);
        if (self)
            _showStored(stored);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error saving identities: %1").arg(userText(e)),
                                  Snackbar::Kind::Error);
        co_return;
    }
    if (!self)
        co_return;
    QStringList failedNames;
    for (const Identity& x : run)
        if (failed.contains(x.id))
            failedNames.append(x.name);
    tellRun(this, updated, updates.size(), run.size(), failedNames, reason);
}

void IdentityScreen::_showIdentityDetailsModal(const Identity& identity)
{
    _present(new IdentityDetailsDialog(identity, this));
}
