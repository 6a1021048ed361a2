// The identities' keys through the real Secret Service when it cannot answer: locked,
// unlocked only at a later prompt, or stopped. Nothing is made anew or written, and once
// the keyring answers again every key opens.
#include "platform/identity_file.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/identity_service.h"
#include "support/await_task.h"
#include "support/failure_of.h"
#include "support/file_bytes.h"
#include "support/keyring_control.h"
#include "utils/miner_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

const QString kMasterKey = QStringLiteral("identity_master_key");
const QString kWrappedKey = QStringLiteral("identity_password_hash");
const std::string kNoAnswer = SecureStore::unreachableMessage().toStdString();

// What the keyring and the file hold, byte for byte.
struct Custody {
    std::optional<QByteArray> masterKey, wrappedKey;
    QByteArray file;
    bool operator==(const Custody&) const = default;

    static Custody now()
    {
        const QString service = SecureStore::instance().service();
        return {KeyringControl::secret(service, kMasterKey), KeyringControl::secret(service, kWrappedKey),
                readFileBytes(IdentityFile::defaultPath())};
    }
};

// A store of the same entries with its own bound, in place while it exists.
class BoundedStore {
public:
    explicit BoundedStore(std::chrono::milliseconds timeout)
        : _store(SecureStore::instance().service(), timeout), _previous(&SecureStore::instance())
    {
        SecureStore::setInstance(&_store);
    }
    ~BoundedStore() { SecureStore::setInstance(_previous); }

private:
    SecureStore _store;
    SecureStore* _previous;
};

class LockedKeyringIdentities : public ::testing::Test {
protected:
    // Two generated identities.
    void SetUp() override
    {
        for (const char* name : {"First", "Second"}) {
            const Identity made = awaitTask(service.addIdentity(name));
            wifs.insert(made.id, awaitTask(service.privateKeyWif(made.id)));
        }
    }
    void guardWith(const QString& password)
    {
        ASSERT_TRUE(awaitTask(service.setPassword(password)));
        awaitTask(service.setAuthenticationEnabled(true));
    }

    // Once the keyring answers again, a new run opens every key.
    void expectEveryKeyOpens(const QString& password = {})
    {
        IdentityService later;
        if (!password.isEmpty()) {
            ASSERT_TRUE(awaitTask(later.verifyPassword(password)));
        }
        for (auto wif = wifs.cbegin(); wif != wifs.cend(); ++wif)
            EXPECT_EQ(awaitTask(later.privateKeyWif(wif.key())), wif.value());
    }

    IdentityService service;
    QHash<QString, QString> wifs;
};

// Runs the operation while the keyring prompts to be unlocked: the user dismisses the first
// `dismissals` prompts and unlocks at the next.
struct Prompted {
    std::string failure = "<no failure>";
    int prompts = 0;
};
Prompted throughPrompts(const std::function<QCoro::Task<void>()>& operation, int dismissals)
{
    Prompted outcome;
    bool done = false;
    const auto body = [&]() -> QCoro::Task<void> { // kept: the running task uses its captures
        try {
            co_await operation();
        } catch (const MinerError& e) {
            outcome.failure = e.message().toStdString();
        }
        done = true;
    };
    auto running = body();
    std::string fault;
    while (!done && fault.empty()) {
        if (!waitUntil([&] { return done || KeyringControl::promptShown(); }))
            fault = "<no end and no prompt>";
        else if (!done && !(++outcome.prompts <= dismissals ? KeyringControl::dismissPrompt()
                                                             : KeyringControl::answerPrompt()))
            fault = "<the prompt could not be answered>";
    }
    waitUntil([&] { return done; }); // the task must not outlive what it uses
    if (!fault.empty())
        outcome.failure = fault;
    return outcome;
}

} // namespace

TEST_F(LockedKeyringIdentities, ALockedKeyringMakesNothingAnewAndWritesNothing)
{
    const Custody before = Custody::now();
    ASSERT_TRUE(before.masterKey);
    ASSERT_TRUE(KeyringControl::lock());
    IdentityService locked; // a new run: nothing held in memory
    EXPECT_EQ(failureOf(locked.addIdentity("New")), kNoAnswer);
    EXPECT_EQ(failureOf(locked.privateKeyWif(wifs.keys().first())), kNoAnswer);
    EXPECT_EQ(failureOf(locked.passwordState()), kNoAnswer);
    EXPECT_FALSE(awaitTask(locked.setPassword("a new password")));
    ASSERT_TRUE(KeyringControl::unlock());
    EXPECT_EQ(Custody::now(), before);
    expectEveryKeyOpens();
}

// With the gate on, a locked keyring is not a gate without its password.
TEST_F(LockedKeyringIdentities, UnderAPasswordALockedKeyringIsNoAnswerNeverNoPassword)
{
    guardWith("open sesame");
    const Custody before = Custody::now();
    ASSERT_TRUE(before.wrappedKey);
    ASSERT_TRUE(KeyringControl::lock());
    IdentityService locked;
    EXPECT_EQ(failureOf(locked.checkPassword("open sesame")), kNoAnswer);
    EXPECT_EQ(failureOf(locked.hasPasswordSet()), kNoAnswer);
    EXPECT_EQ(failureOf(locked.passwordState()), kNoAnswer);
    EXPECT_EQ(failureOf(locked.setAuthenticationEnabled(false)), kNoAnswer);
    EXPECT_FALSE(awaitTask(locked.setPassword("a new password")));
    ASSERT_TRUE(KeyringControl::unlock());
    EXPECT_EQ(Custody::now(), before);
    expectEveryKeyOpens("open sesame");
}

// A user who dismisses the keyring's prompts and unlocks at a later one.
TEST_F(LockedKeyringIdentities, PromptsDismissedThenAnsweredKeepTheMasterKey)
{
    const Custody before = Custody::now();
    ASSERT_TRUE(KeyringControl::promptOnDisplay());
    const BoundedStore patient(15s); // longer than a prompt takes to show and be answered here
    for (int dismissals : {1, 2}) {
        SCOPED_TRACE(dismissals);
        ASSERT_TRUE(KeyringControl::lock());
        service.lock();
        IdentityService fresh;
        const auto freshAdding = [&]() -> QCoro::Task<void> { co_await fresh.addIdentity("New"); };
        const Prompted prompted = throughPrompts(freshAdding, dismissals);
        EXPECT_EQ(prompted.failure, kNoAnswer);
        EXPECT_GE(prompted.prompts, 1);
        ASSERT_TRUE(KeyringControl::unlock() || KeyringControl::isLocked() == false);
        EXPECT_EQ(Custody::now(), before);
    }
    ASSERT_TRUE(KeyringControl::lock());
    IdentityService later;
    const auto laterAdding = [&]() -> QCoro::Task<void> { co_await later.addIdentity("New"); };
    const Prompted unlocked = throughPrompts(laterAdding, 0);
    EXPECT_EQ(unlocked.failure, "<no failure>");
    EXPECT_GE(unlocked.prompts, 1) << "unlocked at the prompt";
    const Custody after = Custody::now();
    EXPECT_EQ(after.masterKey, before.masterKey);
    expectEveryKeyOpens();
}

TEST_F(LockedKeyringIdentities, ADaemonThatStopsAnsweringMakesNothingAnewAndWritesNothing)
{
    guardWith("open sesame");
    const Custody before = Custody::now();
    std::string check, state;
    bool set = true;
    {
        const BoundedStore quick(300ms);
        IdentityService stopped;
        ASSERT_TRUE(KeyringControl::stop());
        check = failureOf(stopped.checkPassword("open sesame"));
        state = failureOf(stopped.passwordState());
        set = awaitTask(stopped.setPassword("a new password"));
        ASSERT_TRUE(KeyringControl::resume());
    }
    EXPECT_EQ(check, kNoAnswer);
    EXPECT_EQ(state, kNoAnswer);
    EXPECT_FALSE(set);
    EXPECT_EQ(Custody::now(), before);
    expectEveryKeyOpens("open sesame");
}
