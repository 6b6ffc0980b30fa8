/*
 * Holds the download records in one list that two registries view, and translates a status to and
 * from its stored or shown text. Lookups scan the list by id. Writes run the caller's change on
 * copies, compare them with what was there, and only then touch the list and emit a signal. Inside
 * a batch the per-record signals are held back, and one relisted follows when the outermost batch
 * ends.
 */
#include "DownloadStore.h"

#include <algorithm>

namespace {
// Both tables are indexed by the integer value of DownloadStatus, so they must keep the enum's
// order and its six entries, as must the loop limit in downloadStatusFromName.
const char *const kProgressNames[] = {"pending", "downloading", "paused", "completed", "failed", "cancelled"};
const char *const kStateNames[] = {"downloading", "downloading", "paused", "completed", "failed", "canceled"};

bool isStateForm(DownloadStatusForm form)
{
    return form == DownloadStatusForm::stateText || form == DownloadStatusForm::stateName;
}
QString prefixOf(DownloadStatusForm form)
{
    switch (form) {
    case DownloadStatusForm::progressText: return QStringLiteral("DownloadStatus.");
    case DownloadStatusForm::stateText: return QStringLiteral("DownloadState.");
    default: return QString();
    }
}
// Turns a registry flag (1 or 2) into an index of Entry::order (0 or 1). It takes a single
// registry, not a combination of flags.
int slotOf(DownloadStore::Registry r)
{
    return r == DownloadStore::active ? 0 : 1;
}
} // namespace

QString downloadStatusName(DownloadStatus status, DownloadStatusForm form)
{
    const int i = int(status);
    return prefixOf(form) + QLatin1String(isStateForm(form) ? kStateNames[i] : kProgressNames[i]);
}

DownloadStatus downloadStatusFromName(const QString &name, DownloadStatusForm form)
{
    // Pending has no name of its own in the state forms: the first match there is downloading.
    for (int i = isStateForm(form) ? 1 : 0; i < 6; ++i)
        if (name == downloadStatusName(DownloadStatus(i), form))
            return DownloadStatus(i);
    // The match is exact and includes the prefix: "paused" read as progressText matches nothing
    // and gives pending, while "DownloadState.paused" read as stateText gives paused.
    return isStateForm(form) ? DownloadStatus::downloading : DownloadStatus::pending;
}

QString downloadStatusText(DownloadStatus status)
{
    return downloadStatusName(status, DownloadStatusForm::progressText);
}

DownloadStatus downloadStatusFromText(const QString &text)
{
    return downloadStatusFromName(text, DownloadStatusForm::progressText);
}

QString downloadStateText(DownloadState state)
{
    return downloadStatusName(state, DownloadStatusForm::stateText);
}

DownloadState downloadStateFromText(const QString &text)
{
    return downloadStatusFromName(text, DownloadStatusForm::stateText);
}

DownloadStore *DownloadStore::instance()
{
    static DownloadStore *store = new DownloadStore();
    return store;
}

DownloadStore::DownloadStore(QObject *parent) : QObject(parent) {}

qsizetype DownloadStore::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).record.id == id)
            return i;
    return -1;
}

// The pointer leads into m_entries, so it must not be kept across a write to the store, which may
// move or remove entries.
const DownloadRecord *DownloadStore::find(const QString &id) const
{
    const qsizetype i = indexOf(id);
    return i < 0 ? nullptr : &m_entries.at(i).record;
}

const DownloadRecord *DownloadStore::findListed(const QString &id, Registry r) const
{
    const qsizetype i = indexOf(id);
    return i >= 0 && m_entries.at(i).order[slotOf(r)] ? &m_entries.at(i).record : nullptr;
}

bool DownloadStore::isListed(const QString &id, Registry r) const
{
    return order(id, r) != 0;
}

quint64 DownloadStore::order(const QString &id, Registry r) const
{
    const qsizetype i = indexOf(id);
    return i < 0 ? 0 : m_entries.at(i).order[slotOf(r)];
}

QList<DownloadRecord> DownloadStore::listed(Registry r) const
{
    const int slot = slotOf(r);
    QList<const Entry *> members;
    for (const Entry &e : m_entries)
        if (e.order[slot])
            members.append(&e);
    // m_entries is in order of creation, which can differ from the order of joining this registry.
    // Order numbers are unique, so the sort has no ties.
    std::sort(members.begin(), members.end(),
              [slot](const Entry *a, const Entry *b) { return a->order[slot] < b->order[slot]; });
    QList<DownloadRecord> out;
    out.reserve(members.size());
    for (const Entry *e : std::as_const(members))
        out.append(e->record);
    return out;
}

// The index is looked up before the callback runs, so the callback must not write to the store
// itself.
bool DownloadStore::modify(const QString &id, const std::function<void(DownloadRecord &, Registries &)> &change,
                           bool create)
{
    qsizetype i = indexOf(id);
    if (i < 0 && !create)
        return false;
    Change c;
    c.id = id;
    if (i >= 0) {
        c.before = m_entries.at(i).record;
        c.listedBefore = m_entries.at(i).listed();
    } else {
        c.before.id = id;
    }
    DownloadRecord record = c.before;
    Registries listed = c.listedBefore;
    change(record, listed);
    record.id = id; // the key stays
    if (record == c.before && listed == c.listedBefore)
        return true;
    if (!listed && i < 0)
        return false; // made and listed nowhere: nothing to keep
    if (!listed) {
        // Listed nowhere: nothing shows or stores it any more.
        if (i >= 0)
            m_entries.removeAt(i);
    } else {
        if (i < 0) {
            m_entries.append(Entry{});
            i = m_entries.size() - 1;
        }
        Entry &e = m_entries[i];
        e.record = record;
        for (Registry r : {active, progress}) {
            quint64 &slot = e.order[slotOf(r)];
            // One counter serves both registries and starts at 1, leaving 0 for "not listed". With
            // m_nextOrder at 9, a record with orders {4, 0} that joins progress becomes {4, 9};
            // one that leaves and returns gets a new number and goes last.
            if (!(listed & r))
                slot = 0;
            else if (!slot)
                slot = m_nextOrder++; // joins at the end; a record already listed keeps its place
        }
    }
    c.after = record;
    c.listedAfter = listed;
    if (m_batching) {
        // The listing before counts too, so a registry that has just lost the record is also named
        // in relisted.
        m_batchTouched |= c.listedBefore | c.listedAfter;
        return true;
    }
    emit changed(c);
    return true;
}

void DownloadStore::unlistAll(Registry r)
{
    // listed() returns copies, so unlisting may remove entries while the loop runs.
    batch(r, [this, r] {
        for (const DownloadRecord &record : listed(r))
            unlist(record.id, r);
    });
}

void DownloadStore::batch(Registries announced, const std::function<void()> &writes)
{
    ++m_batching;
    m_batchTouched |= announced;
    writes();
    if (--m_batching > 0)
        return;
    // The mask is cleared before the signal, so a slot that starts its own batch begins with an
    // empty one.
    const Registries touched = m_batchTouched;
    m_batchTouched = 0;
    emit relisted(touched);
}
