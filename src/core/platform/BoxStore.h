#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class BoxStore;
class QSqlQuery;

// One named box of a BoxStore: a table of text keys to JSON values. Values come back exactly as
// they were put (null, booleans, numbers, texts, lists and maps, nested). A missing key reads as
// QJsonValue::Undefined. Failures of the database are thrown as AppException.
class Box
{
public:
    ~Box();
    const QString &name() const { return m_name; }

    QJsonValue get(const QString &key) const;
    // The value in the form QJsonValue::toVariant() gives (maps, lists, texts, qlonglong or
    // double, bool, null as std::nullptr_t), decoded straight from the stored text; an invalid
    // QVariant when the key is missing.
    QVariant getVariant(const QString &key) const;
    // The stored JSON text of a value; false when the key is missing.
    bool getEncoded(const QString &key, QByteArray *json) const;
    bool contains(const QString &key) const;
    void put(const QString &key, const QJsonValue &value);
    void putVariant(const QString &key, const QVariant &value);
    // Stores text that is already the JSON form of a value (as encode() writes it); spares a
    // second encoding of a large value whose text the caller has at hand.
    void putEncoded(const QString &key, const QByteArray &json);
    // The last `maxBytes` bytes of a value's stored text (all of it when shorter) and the whole
    // text's length in bytes; false when the key is missing.
    bool getEncodedTail(const QString &key, int maxBytes, QByteArray *tail, qint64 *length) const;
    // Keeps the first `keepBytes` bytes of a value's stored text as they are and puts `tail`
    // after them. The kept part is never read into the app, decoded or encoded, so a small change
    // at the end of a large value costs no pass over it here. False when the key is missing.
    bool replaceEncodedTail(const QString &key, qint64 keepBytes, const QByteArray &tail);
    void remove(const QString &key);
    void removeAll(const QStringList &keys); // one transaction
    QStringList keys() const;                // in the order they were first written
    int count() const;
    void clear();

    // The stored text of a value, and back (used by the store and its benchmarks). The variant
    // forms write the same text as encode(QJsonValue::fromVariant(value)) and read what
    // decode(text).toVariant() gives, only faster.
    static QByteArray encode(const QJsonValue &value);
    static QJsonValue decode(const QByteArray &text, bool *ok = nullptr);
    static QByteArray encodeVariant(const QVariant &value);
    static QVariant decodeVariant(const QByteArray &text, bool *ok = nullptr);

private:
    friend class BoxStore;
    Box(BoxStore *store, QString name, QString table);
    // The box's statements are prepared once and kept.
    QSqlQuery &statement(std::unique_ptr<QSqlQuery> &slot, const char *sql) const;

    BoxStore *m_store;
    QString m_name;
    QString m_table;
    mutable std::unique_ptr<QSqlQuery> m_select;
    mutable std::unique_ptr<QSqlQuery> m_exists;
    mutable std::unique_ptr<QSqlQuery> m_upsert;
    mutable std::unique_ptr<QSqlQuery> m_delete;
    mutable std::unique_ptr<QSqlQuery> m_selectTail;
    mutable std::unique_ptr<QSqlQuery> m_replaceTail;
};

// A folder's local key-value database: the file "boxes.sqlite" in that folder (WAL journal), one
// table per box. A database that cannot be opened or turns out not to be a database is deleted
// and created afresh, so a damaged cache never stops the app.
class BoxStore
{
public:
    explicit BoxStore(QString folder);
    ~BoxStore();
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;

    static QString fileName() { return QStringLiteral("boxes.sqlite"); }
    QString folder() const { return m_folder; }
    QString filePath() const;

    // Opens (creating the folder and the file when missing). Returns false with a reason only
    // when even a fresh database cannot be created. Opening an open store does nothing.
    bool open(QString *error = nullptr);
    bool isOpen() const;
    // True when the last open had to throw away a damaged database.
    bool wasReset() const { return m_wasReset; }
    void close();

    // Box names are the only part of a statement that is not a bound value, so they are limited
    // to [a-z0-9_] (1 to 64 characters); any other name is refused with an AppException.
    static bool isValidBoxName(const QString &name);
    // Opens (creating when needed) the box. The store must be open.
    Box *openBox(const QString &name);
    Box *box(const QString &name) const { return m_boxes.value(name).get(); }

    QString connectionName() const { return m_connection; }

private:
    bool openDatabase(QString *error);
    bool checkDatabase(QString *error);
    void removeFiles();

    QString m_folder;
    QString m_connection;
    bool m_open = false;
    bool m_wasReset = false;
    QHash<QString, std::shared_ptr<Box>> m_boxes;
};
