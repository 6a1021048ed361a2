// What the node says of each identity's profile, fetched one at a time or all at once.
#include "screens/identity_screen.h"

#include "models/profile_figures.h"
#include "services/identity_service.h"
#include "services/profile_service.h"
#include "utils/log.h"
#include "utils/miner_error.h"
#include "widgets/identity_details_dialog.h"
#include "widgets/snackbar.h"

#include <QPointer>

namespace {

void logProfile(const QString& name, const ProfileInfo& p, qint64 chainHeight)
{
    logLine(QStringLiteral("📊 Profile info received for %1:").arg(name));
    logLine(QStringLiteral("  RPS: %1").arg(p.rps));
    logLine(QStringLiteral("  Balance: %1").arg(p.balance));
    logLine(QStringLiteral("  Height: %1").arg(p.height));
    logLine(QStringLiteral("  Current Blockchain Height: %1").arg(chainHeight));
    logLine(QStringLiteral("  Height Difference: %1").arg(chainHeight - p.height));
    logLine(QStringLiteral("  Calculated Durability: %1%")
                .arg(ProfileFigures::durability(chainHeight, p.height) * 100, 0, 'f', 1));
    logLine(QStringLiteral("  Generated RPs: %1").arg(p.generatedRPs));
    logLine(QStringLiteral("  Owned Profiles: %1").arg(p.ownedProfilesCount));
    logLine(QStringLiteral("  NFT Slots: %1")
                .arg(ProfileFigures::freeNftSlots(p.rps, p.generatedRPs, p.ownedProfilesCount)));
    logLine(QStringLiteral("  Owner ID: %1").arg(p.ownerId.value_or(QStringLiteral("null"))));
    logLine(QStringLiteral("  Is Domain: %1").arg(p.isDomain ? "true" : "false"));
}

// The entry of `list` with the id `id` gets the profile's figures.
void applyProfile(QList<Identity>& list, const QString& id, const ProfileInfo& profile, qint64 chainHeight)
{
    for (Identity& entry : list)
        if (entry.id == id)
            entry = ProfileFigures::applied(entry, profile, chainHeight);
}

// Identities of the list that are profiles the owner holds get their figures from the
// owner's record, and count as done for this run.
void applyOwnedProfiles(QList<Identity>& list, const ProfileInfo& owner, qint64 chainHeight, QSet<QString>& processed)
{
    for (const OwnedProfile& owned : owner.ownedProfiles) {
        const auto entry = std::find_if(list.begin(), list.end(), [&](const Identity& x) {
            return x.address.compare(owned.id, Qt::CaseInsensitive) == 0;
        });
        if (entry == list.end())
            continue;
        processed.insert(entry->id);
        logLine(QStringLiteral("Updating owned profile: %1").arg(entry->name));
        *entry = ProfileFigures::applied(*entry, owned, chainHeight);
    }
}

} // namespace

QCoro::Task<void> IdentityScreen::_loadProfileInfo(Identity identity)
{
    if (identity.isLoadingProfileInfo)
        co_return;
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
            co_return;
        const qsizetype index = std::find_if(_identities.cbegin(), _identities.cend(),
                                             [&](const Identity& x) { return x.id == identity.id; })
                              - _identities.cbegin();
        if (index == _identities.size()) {
            logLine(QStringLiteral("❌ Identity not found in list with id=%1").arg(identity.id));
            co_return;
        }
        logLine(QStringLiteral("📝 Updating identity at index %1 with new profile info").arg(index));
        _identities[index] = ProfileFigures::applied(_identities[index], profile, chainHeight);
        logLine(QStringLiteral("✅ Updated identity with all profile info"));
        _redraw();
        co_await store.saveIdentities(_identities);
    } catch (const std::exception& e) {
        if (self) {
            for (Identity& entry : _identities)
                if (entry.id == identity.id)
                    entry = entry.copyWith({.isLoadingProfileInfo = false});
            _redraw();
            Snackbar::showMessage(this, QStringLiteral("Error loading profile info: %1").arg(errorText(e)),
                                  Snackbar::Kind::Error);
        }
        logLine(QStringLiteral("Error loading profile info for %1: %2").arg(identity.address, errorText(e)));
    }
}

// The card's update button: the fetch, then its word to the user, also after a failure.
QCoro::Task<void> IdentityScreen::_updateProfile(Identity identity)
{
    QPointer<IdentityScreen> self(this);
    const bool alreadyLoading = identity.isLoadingProfileInfo;
    co_await _loadProfileInfo(identity);
    if (self && !alreadyLoading)
        Snackbar::showMessage(this, QStringLiteral("%1 updated").arg(identity.name), Snackbar::Kind::Success, 2000);
}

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
    int updated = 0;
    int errors = 0;
    const QList<Identity> run = _identities;
    const BlockchainStats stats = co_await profiles.getBlockchainStats();
    const qint64 chainHeight = stats.currentHeight;
    // The list the run ends with, kept here too: a closed screen still has its fetches stored.
    QList<Identity> latest = self ? _identities : run;
    for (const Identity& x : run) {
        if (processed.contains(x.id)) {
            logLine(QStringLiteral("Skipping already updated identity: %1").arg(x.name));
            continue;
        }
        processed.insert(x.id);
        try {
            const ProfileInfo profile = co_await profiles.getProfileInfo(x.address);
            if (self)
                latest = _identities;
            applyProfile(latest, x.id, profile, chainHeight);
            if (!profile.ownedProfiles.isEmpty()) {
                logLine(QStringLiteral("Processing %1 owned profiles for %2").arg(profile.ownedProfiles.size()).arg(x.name));
                applyOwnedProfiles(latest, profile, chainHeight, processed);
            }
            if (self) {
                _identities = latest;
                _redraw();
            }
            ++updated;
        } catch (const std::exception& e) {
            ++errors;
            logLine(QStringLiteral("Error updating identity %1: %2").arg(x.name, errorText(e)));
        }
    }
    try {
        co_await store.saveIdentities(self ? _identities : latest);
    } catch (const std::exception& e) {
        if (self)
            Snackbar::showMessage(this, QStringLiteral("Error saving identities: %1").arg(errorText(e)),
                                  Snackbar::Kind::Error);
        co_return;
    }
    if (!self)
        co_return;
    const QString counts = errors > 0 ? QStringLiteral("Updated %1 identities (%2 errors)").arg(updated).arg(errors)
                                      : QStringLiteral("Updated %1 identities").arg(updated);
    Snackbar::showMessage(this, counts, errors > 0 ? Snackbar::Kind::Warning : Snackbar::Kind::Success);
}

void IdentityScreen::_showIdentityDetailsModal(const Identity& identity)
{
    _present(new IdentityDetailsDialog(identity, this));
}
