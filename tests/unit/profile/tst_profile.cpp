// The profile record, the avatar table, the stored avatar choice and the map-copy helpers.

#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include "TestSupport.h"
#include "constants/AvatarConstants.h"
#include "core/AppException.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/account/AvatarService.h"
#include "core/utils/Clock.h"
#include "core/utils/TypeUtils.h"
#include "models/Profile.h"

// Checks plain data rules without building any QML item: values go in through fromJson, the avatar
// table, the service or the copy helpers, and the results are compared directly. Two pieces of
// state outlast a single check. The preferences are cleared inside the avatar service case before
// each scenario, and the clock, which the random avatar rows set to a fixed time, is reset after
// every test function.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::useTemporaryDataRoot(); }
    // Runs after every test function and data row, so a time fixed by one row cannot reach the
    // next.
    void cleanup() { Clock::reset(); }

    void fromJsonDefaults()
    {
        // With an empty map the texts get their defaults, while optional fields stay unset and are
        // not turned into empty values.
        const Profile p = Profile::fromJson({});
        QCOMPARE(p.id, QString(""));
        QCOMPARE(p.name, QStringLiteral("User"));
        QCOMPARE(p.role, QStringLiteral("user"));
        QVERIFY(!p.avatarUrl && !p.createdAt && !p.favoriteVjs && !p.favoriteGenres && !p.favoriteActors);

        // Null counts as missing; any value of a text field becomes its text form.
        const QVariant null = QVariant::fromValue(nullptr);
        // The number 42 becomes the text "42", a null name falls back to "User", and an unreadable
        // date leaves createdAt unset without failing the whole record.
        const Profile q = Profile::fromJson({{"id", 42}, {"name", null}, {"role", null}, {"avatar_url", null},
                                             {"favorite_vjs", null}, {"created_at", "not a date"}});
        QCOMPARE(q.id, QStringLiteral("42"));
        QCOMPARE(q.name, QStringLiteral("User"));
        QVERIFY(!q.avatarUrl && !q.createdAt && !q.favoriteVjs);
    }

    void createdAtParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written"); // toJson's created_at; "" = no date
        // Six fraction digits survive the round trip; a shorter or absent fraction is written with
        // three, as the next rows show.
        QTest::newRow("server form, offset") << "2024-05-06T07:08:09.123456+00:00" << "2024-05-06T07:08:09.123456Z";
        // 07:08:09 at two hours ahead of UTC is 05:08:09 in UTC.
        QTest::newRow("offset converted to UTC") << "2024-05-06T07:08:09+02:00" << "2024-05-06T05:08:09.000Z";
        QTest::newRow("Z, milliseconds") << "2024-05-06T07:08:09.5Z" << "2024-05-06T07:08:09.500Z";
        // A time without an offset stays local: it is written without a Z and is not shifted.
        QTest::newRow("local, blank separator") << "2024-05-06 07:08:09" << "2024-05-06T07:08:09.000";
        QTest::newRow("date alone") << "2024-05-06" << "2024-05-06T00:00:00.000";
        QTest::newRow("garbage") << "yesterday" << "";
        // 30 February has the right form but does not exist, so it counts as no date.
        QTest::newRow("impossible date") << "2024-02-30T00:00:00Z" << "";
    }
    void createdAtParsing()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        // Goes through the record and out again, so reading and writing are checked together.
        const QVariant out = Profile::fromJson({{"created_at", text}}).toJson().value("created_at");
        // A missing date is written as an explicit null, not left out and not an empty text.
        if (written.isEmpty())
            QCOMPARE(out.metaType().id(), QMetaType::Nullptr);
        else
            QCOMPARE(out.toString(), written);
    }

    void toJsonKeysAndNulls()
    {
        Profile p;
        p.id = "u1";
        p.favoriteGenres = QStringList{"3", "5"};
        // The entries form a list because key order matters here; the QVariantMap from toJson
        // sorts its keys and cannot show it.
        const auto entries = p.toJsonEntries();
        QStringList keys;
        for (const auto &e : entries)
            keys << e.first;
        QCOMPARE(keys, (QStringList{"id", "name", "avatar_url", "role", "created_at", "favorite_vjs", "favorite_genres",
                                    "favorite_actors"}));
        const QVariantMap json = p.toJson();
        QCOMPARE(json.value("favorite_vjs").metaType().id(), QMetaType::Nullptr); // not an empty list
        QCOMPARE(json.value("favorite_genres").toStringList(), (QStringList{"3", "5"}));
        // Compares the exact bytes, which fixes the key order and the written nulls at once.
        QCOMPARE(p.toJsonText(),
                 QByteArray(R"({"id":"u1","name":"User","avatar_url":null,"role":"user","created_at":null,)"
                            R"("favorite_vjs":null,"favorite_genres":["3","5"],"favorite_actors":null})"));
        QCOMPARE(Profile::fromJson(json), p); // round trip
    }

    void favouritesMustBeTexts()
    {
        QVERIFY(Profile::fromJson({{"favorite_actors", QVariantList{"a", "b"}}}).favoriteActors
                == QStringList({"a", "b"}));
        // One entry that is not a text rejects the whole list; the number 2 is not converted the
        // way a numeric id is.
        QVERIFY_THROWS_EXCEPTION(AppException, Profile::fromJson({{"favorite_vjs", QVariantList{"1", 2}}}));
        // A single text is not taken as a list of one.
        QVERIFY_THROWS_EXCEPTION(AppException, Profile::fromJson({{"favorite_genres", "3"}}));
    }

    void avatarTable()
    {
        const auto &options = AvatarConstants::avatarOptions();
        QCOMPARE(options.size(), 5);
        // The position counts as well as the id, because the random choice goes by position.
        QCOMPARE(options[2].id, QStringLiteral("avatar_3"));
        QCOMPARE(options[2].name, QStringLiteral("Creative"));
        QCOMPARE(options[4].color, 0xFF34495Eu);
        // Each asset must exist in the compiled-in resources under the path the table gives.
        for (const AvatarOption &o : options)
            QVERIFY2(QFile::exists(":/" + o.assetPath), qPrintable(o.assetPath));
        QCOMPARE(AvatarConstants::getAvatarById("avatar_5").name, QStringLiteral("Tech"));
        // An unknown id gives the first entry instead of an error.
        QCOMPARE(AvatarConstants::getAvatarById("nope").name, QStringLiteral("Professional"));
        QCOMPARE(AvatarConstants::getAvatarById("AVATAR_2").id, QStringLiteral("avatar_1")); // exact match only
    }

    void randomAvatar_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("id");
        // The time modulo the five entries is the position: 1700000000003 leaves 3, which is the
        // fourth entry, avatar_4.
        QTest::newRow("1 700 000 000 003") << qint64(1700000000003) << "avatar_4";
        QTest::newRow("multiple of 5") << qint64(1700000000000) << "avatar_1";
        // The remainder must not be negative. In C++ -1 % 5 is -1, but the expected position is 4,
        // the last entry.
        QTest::newRow("before the epoch") << qint64(-1) << "avatar_5";
    }
    void randomAvatar()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, id);
        // Fixes the time, and with it the choice, which would otherwise change from one
        // millisecond to the next.
        Clock::setNowMs(ms);
        QCOMPARE(AvatarConstants::getRandomAvatar().id, id);
    }

    void avatarService()
    {
        auto &prefs = PreferencesStore::instance();
        auto *service = AvatarService::instance();
        prefs.clear();
        QVERIFY(!service->hasSelectedAvatar());
        QVERIFY(!service->getCurrentAvatarId());

        // A fresh installation gets "avatar_1"; a stored choice stays.
        service->setDefaultAvatarIfNeeded();
        QCOMPARE(service->getCurrentAvatarId(), std::optional<QString>("avatar_1"));
        service->saveAvatarId("avatar_3");
        service->setDefaultAvatarIfNeeded();
        QCOMPARE(service->getCurrentAvatarId(), std::optional<QString>("avatar_3"));

        // A custom address alone counts as a choice; saving an id removes it.
        prefs.clear();
        // Written straight to the preferences to set up an address without an id, a state that
        // saveAvatarId does not leave behind.
        prefs.setString("custom_avatar_url", "https://example.com/me.png");
        QVERIFY(service->hasSelectedAvatar());
        // Must write nothing here: the address already counts as a choice, so the id stays unset.
        service->setDefaultAvatarIfNeeded();
        QVERIFY(!service->getCurrentAvatarId());
        service->saveAvatarId("avatar_2");
        QVERIFY(!prefs.contains("custom_avatar_url"));
        QVERIFY(service->hasSelectedAvatar());
        QCOMPARE(service->getCurrentAvatarId(), std::optional<QString>("avatar_2"));
    }

    void safeMapCopies()
    {
        const QVariantMap original{{"id", 1}, {"title", "A"}};
        ContentRecord copy = TypeUtils::safeMap(original);
        // Changes the copy only; the original map must not gain the new key.
        copy.insert("content_type", "movie");
        QVERIFY(!original.contains("content_type"));

        const ContentRecordList list = TypeUtils::safeMapList(QVariant(QVariantList{original, original}));
        QCOMPARE(list.size(), 2);
        QVERIFY_THROWS_EXCEPTION(AppException, TypeUtils::safeMap(QVariant("text")));
        // One entry that is not a map rejects the whole list, so no shortened list comes back.
        QVERIFY_THROWS_EXCEPTION(AppException, TypeUtils::safeMapList(QVariantList{original, 3}));
        // A single map is not wrapped into a list.
        QVERIFY_THROWS_EXCEPTION(AppException, TypeUtils::safeMapList(QVariant(original)));
    }
};

QTEST_MAIN(TestProfile)
#include "tst_profile.moc"
