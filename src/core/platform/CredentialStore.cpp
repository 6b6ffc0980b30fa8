#include "CredentialStore.h"

#include "core/platform/Folders.h"

#include <QCryptographicHash>
#include <QDir>

#include "core/AppException.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#ifdef NAVRI_HAVE_GCRYPT
#include <gcrypt.h>

namespace {

// The keychain client (libsecret) and other libraries in this process use libgcrypt, which wants
// the program to set it up once before threads use it: two threads reaching it first at the same
// moment can find it "non-operational", and it then aborts the process. This runs when the program
// loads, on the main thread, before any other thread exists.
void setUpCrypto()
{
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P))
        return;
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_SUSPEND_SECMEM_WARN);
    gcry_control(GCRYCTL_INIT_SECMEM, 16384, 0);
    gcry_control(GCRYCTL_RESUME_SECMEM_WARN);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}
Q_CONSTRUCTOR_FUNCTION(setUpCrypto)

} // namespace
#endif

QString CredentialStore::serviceName()
{
    // A run with a data root of its own (the demo, every test) keeps its secrets apart from the
    // user's real ones and from other data roots.
    const QString root = Folders::dataRoot();
    if (root.isEmpty())
        return QStringLiteral("Navri movies");
    const QByteArray digest = QCryptographicHash::hash(QDir(root).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("Navri movies (%1)").arg(QString::fromLatin1(digest.toHex().left(12)));
}

namespace {

// Starts a keychain job and waits for it, however quickly it finishes.
QCoro::Task<> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    if (!done)
        co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

QCoro::Task<std::optional<QString>> CredentialStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)> guard(job, [](QKeychain::Job *j) { j->deleteLater(); });
    job->setKey(key);
    co_await runJob(job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw AppException(QStringLiteral("Credential store error: ") + job->errorString());
    co_return job->textData();
}

QCoro::Task<> CredentialStore::write(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)> guard(job, [](QKeychain::Job *j) { j->deleteLater(); });
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError)
        throw AppException(QStringLiteral("Credential store error: ") + job->errorString());
}

QCoro::Task<> CredentialStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)> guard(job, [](QKeychain::Job *j) { j->deleteLater(); });
    job->setKey(key);
    co_await runJob(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw AppException(QStringLiteral("Credential store error: ") + job->errorString());
}
