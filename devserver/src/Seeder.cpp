/*
 * Fills a development database with a made-up catalogue and creates the pictures and clips it
 * refers to. The catalogue values come from loop indexes, fixed word lists and hashes, so the same
 * call gives the same titles, links and catalogue dates; only the watching times follow the clock.
 * The two catalogue seeders write their rows and a list of wanted files (seed_media) in one
 * transaction, and after the commit ensureMedia makes whatever is not yet on disk. The watch
 * history seeder comes last, because it needs the demo account and films with a VJ to be there
 * already.
 */
#include "Seeder.h"

#include "AuthApi.h"
#include "JsonUtil.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>

namespace navri::dev {

namespace {

// A VJ's id is its position plus one, so reordering the list changes who voices which title.
// seedLarge computes VJ ids with a fixed modulus of 8 and needs at least eight names here.
const QStringList kVjs = {"VJ Zarino", "VJ Jomba", "VJ Soru Kay", "VJ Melqo",
                          "VJ Tavina", "VJ Brisko", "VJ Nandelo", "VJ Quenta"};
// Genre ids are also position plus one: "Action" is 1 and "Animation" is 11. tmdbDetails turns an
// id back into a name by the same rule, so both directions depend on this order.
const QStringList kGenres = {"Action", "Romance", "Drama", "Science Fiction", "Adventure", "Mystery",
                             "Thriller", "Indian", "Asian", "Comedy", "Animation"};
// Titles index this list modulo 12 and kWordsB modulo 10. Those moduli are written out in the
// seeders, so a shorter list would be read past its end and added words would not be used.
const QStringList kWordsA = {"Amber", "Silent", "Crimson", "Hidden", "Broken", "Golden",
                             "Midnight", "Distant", "Hollow", "Iron", "Velvet", "Frozen"};
const QStringList kWordsB = {"Harbor", "Orchard", "Signal", "Lantern", "River",
                             "Monsoon", "Circuit", "Compass", "Meadow", "Citadel"};
// Holds one title per demo series; kDemoSeries must not exceed its length, because seedDemo
// indexes it directly.
const QStringList kSeries = {"Tides of Kalembe", "Echoes of Varuna Bay", "The Saffron Street Files",
                             "Keepers of Lake Ondo", "Glass Tower", "Nine Hills Road",
                             "Harbor Lights Precinct", "The Monsoon Letters", "Circuit Breakers",
                             "Lantern House", "Orchard of Secrets", "Velvet Dynasty"};
// A person is a number from 0 to 99: the last digit picks the first name and the tens digit the
// last name, so ten of each give a hundred different people. Number 17 is Arjun Mensara.
const QStringList kFirstNames = {"Amani", "Kofi", "Leyla", "Ravi", "Mei", "Tomas", "Nia", "Arjun", "Sana", "Dario"};
const QStringList kLastNames = {"Okelloh", "Mensara", "Varguez", "Iyengra", "Tanabe", "Silvano", "Achiro",
                                "Kapadi", "Lindholt", "Moravec"};

// Film titles stay different up to 120 films, which matters because the slug made from the title
// names the video file. Several special cases in seedDemo use film numbers up to 60, so a smaller
// count drops them.
constexpr int kDemoMovies = 60;
constexpr int kDemoSeries = 12;
// Demo series ids start at 1001, clear of the film ids 1 to 60.
constexpr qint64 kSeriesIdBase = 1000;
// Added to the film or series number to form its TMDB id: film 1 is 910001 and series 1 is 820001.
constexpr qint64 kTmdbMovieBase = 910000;
constexpr qint64 kTmdbTvBase = 820000;

// Turns a title into a file and address name: letters and digits are lowercased and each run of
// other characters becomes one hyphen. "The Crimson Signal" gives "the-crimson-signal".
QString slugify(const QString &title)
{
    QString s;
    for (const QChar c : title.toLower()) {
        if (c.isLetterOrNumber())
            s += c;
        else if (!s.endsWith(QLatin1Char('-')))
            s += QLatin1Char('-');
    }
    // A title that ends in punctuation or a space would otherwise leave a hyphen right before the
    // file extension.
    while (s.endsWith(QLatin1Char('-')))
        s.chop(1);
    return s;
}

// Makes a stable 11-character video key from a seed. The first 11 of the 20 SHA-1 bytes each pick
// one of the 64 alphabet characters, so the same seed gives the same key in each run.
QString youtubeKey(const QString &seed)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    const QByteArray h = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1);
    QString key;
    // The cast to unsigned char is needed because a plain char may be signed, and a byte above 127
    // would then give a negative index.
    for (int i = 0; i < 11; ++i)
        key += QLatin1Char(alphabet[static_cast<unsigned char>(h[i]) % 64]);
    return key;
}

// Counts back from a fixed day, not from today, so catalogue dates are the same whenever the
// seeding runs. isoDaysAgo(3, 9) gives 2024-06-27T09:00:00.000000+00:00. The literal zeros after
// the milliseconds pad them to microseconds.
QString isoDaysAgo(int days, int hour = 12)
{
    const QDateTime base(QDate(2024, 6, 30), QTime(hour, 0), Qt::UTC);
    return base.addDays(-days).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000+00:00"));
}

// One INSERT prepared once and run for many rows. A failed prepare does not show in the
// constructor; it is remembered in m_ok and makes the first run() return false, so callers need to
// check just run().
class Batch
{
public:
    Batch(QSqlDatabase db, const QString &sql) : m_query(db) { m_ok = m_query.prepare(sql); }
    bool run(const QVariantList &values)
    {
        if (!m_ok)
            return false;
        // Values are bound by position, so the list must follow the order of the question marks in
        // the SQL and hold one value for each of them.
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec()) {
            m_error = m_query.lastError().text();
            return false;
        }
        return true;
    }
    // m_error is filled by a failed execution. When the prepare failed nothing was executed, and
    // the message is taken from the query itself.
    QString error() const { return m_error.isEmpty() ? m_query.lastError().text() : m_error; }

private:
    QSqlQuery m_query;
    bool m_ok = false;
    QString m_error;
};

// A null string becomes an invalid QVariant, which is stored as SQL NULL. An empty string that is
// not null stays a string, which is why callers turn empty addresses into QString() before passing
// them.
QVariant nullable(const QString &s) { return s.isNull() ? QVariant() : QVariant(s); }

// Arrays and objects go into the database as compact JSON text: genre ids and favourites through
// this overload, title details and film records through the next.
QString jsonText(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }
QString jsonText(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Gives a title one or two genre ids, as strings. Title 1 gets "2" and "8". For title 9 both
// formulas give 10, so the list holds just "10" and no duplicate.
QJsonArray genreIdsFor(int i)
{
    QJsonArray ids;
    const int g1 = i % kGenres.size() + 1;
    const int g2 = (i * 3 + 4) % kGenres.size() + 1;
    ids.append(QString::number(g1));
    if (g2 != g1)
        ids.append(QString::number(g2));
    return ids;
}

// TMDB details for one title, with its credits, images and videos kept under "_" keys.
QJsonObject tmdbDetails(const QString &kind, qint64 tmdbId, const QString &title, const QString &overview,
                        const QString &poster, const QString &backdrop, const QString &date, int n,
                        const QJsonArray &genreIds, int seasons)
{
    // Ids arrive as strings and leave as numbers with their names. value() returns an empty name
    // for an id outside the list instead of failing.
    QJsonArray genres;
    for (const QJsonValue &g : genreIds) {
        const int id = g.toString().toInt();
        genres.append(QJsonObject{{"id", id}, {"name", kGenres.value(id - 1)}});
    }
    QJsonArray cast;
    for (int c = 0; c < 4; ++c) {
        // The steps of 7 keep the four actors of a title different. The id is built from the same
        // number as the name, so a person who appears in several titles has the same id in all of
        // them. For n = 1 the third actor is 3 + 14 = 17, id 500017.
        const int p = (n * 3 + c * 7) % 100;
        cast.append(QJsonObject{{"id", 500000 + p},
                                {"name", kFirstNames[p % 10] + QLatin1Char(' ') + kLastNames[p / 10]},
                                {"character", QStringLiteral("Role %1").arg(c + 1)},
                                {"order", c},
                                {"known_for_department", "Acting"},
                                {"profile_path", QJsonValue()}});
    }
    // Crew ids start from a different base than cast ids, so the same name in both roles counts as
    // two people.
    const int d = (n * 11) % 100;
    QJsonArray crew{QJsonObject{{"id", 600000 + d},
                                {"name", kFirstNames[d % 10] + QLatin1Char(' ') + kLastNames[d / 10]},
                                {"job", kind == QLatin1String("movie") ? "Director" : "Executive Producer"},
                                {"department", kind == QLatin1String("movie") ? "Directing" : "Production"}}};

    // Builds one video entry. k is the entry's number within the title and goes into both the key
    // and the id, so two videos of one title do not share either. The id is the first 24 of the 32
    // hex digits of an MD5 hash.
    auto video = [&](const QString &type, const QString &site, bool official, int k) {
        return QJsonObject{{"iso_639_1", "en"},
                           {"iso_3166_1", "US"},
                           {"name", QStringLiteral("%1 %2").arg(title, type)},
                           {"key", youtubeKey(QStringLiteral("%1-%2-%3").arg(kind).arg(tmdbId).arg(k))},
                           {"site", site},
                           {"size", 1080},
                           {"type", type},
                           {"official", official},
                           {"published_at", date + QStringLiteral("T09:00:00.000Z")},
                           {"id", QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("%1%2%3").arg(kind).arg(tmdbId).arg(k).toUtf8(),
                                                                              QCryptographicHash::Md5).toHex().left(24))}};
    };
    QJsonArray videos;
    // Five video line-ups rotate through the titles: a teaser ahead of an unofficial trailer, a
    // single official trailer, a featurette ahead of the trailer, a trailer on another site ahead
    // of the YouTube one, and no videos at all. Code that simply takes the first entry will
    // therefore not get a YouTube trailer for many titles.
    switch (n % 5) {
    case 0:
        videos = {video("Teaser", "YouTube", true, 0), video("Trailer", "YouTube", false, 1)};
        break;
    case 1:
        videos = {video("Trailer", "YouTube", true, 0)};
        break;
    case 2:
        videos = {video("Featurette", "YouTube", true, 0), video("Trailer", "YouTube", true, 1)};
        break;
    case 3:
        videos = {video("Trailer", "Vimeo", false, 0), video("Trailer", "YouTube", false, 1)};
        break;
    default:
        break;
    }

    // The figures vary with n but stay in range: the vote average runs from 5.5 to 9.4 (n = 1
    // gives 5.5 + 37 / 10.0 = 9.2) and the popularity from 10 to 99. Dividing by 10.0 keeps the
    // decimal.
    QJsonObject o{{"id", tmdbId},
                  {"overview", overview},
                  {"poster_path", poster},
                  {"backdrop_path", backdrop},
                  {"genres", genres},
                  {"vote_average", 5.5 + (n * 37 % 40) / 10.0},
                  {"vote_count", 100 + n * 13},
                  {"popularity", 10.0 + (n * 53 % 90)},
                  {"original_language", "en"},
                  {"adult", false},
                  {"status", kind == QLatin1String("movie") ? "Released" : "Returning Series"},
                  {"tagline", QStringLiteral("Every story finds its voice.")},
                  {"homepage", ""},
                  {"_credits", QJsonObject{{"cast", cast}, {"crew", crew}}},
                  {"_images", QJsonObject{{"backdrops", QJsonArray{QJsonObject{{"file_path", backdrop}, {"width", 780}, {"height", 439}, {"aspect_ratio", 1.777}}}},
                                          {"posters", QJsonArray{QJsonObject{{"file_path", poster}, {"width", 342}, {"height", 513}, {"aspect_ratio", 0.667}}}},
                                          {"logos", QJsonArray{}}}},
                  {"_videos", QJsonObject{{"results", videos}}}};
    // Films and series use different key names for the same facts: title and release_date for a
    // film, name and first_air_date for a series.
    if (kind == QLatin1String("movie")) {
        o.insert("title", title);
        o.insert("original_title", title);
        o.insert("release_date", date);
        // Multiplication and remainder run left to right, so this is 85 + ((n * 7) % 60), between
        // 85 and 144 minutes. For n = 10 it is 85 + 10 = 95.
        o.insert("runtime", 85 + n * 7 % 60);
        o.insert("video", false);
    } else {
        o.insert("name", title);
        o.insert("original_name", title);
        o.insert("first_air_date", date);
        o.insert("origin_country", QJsonArray{"US"});
        o.insert("number_of_seasons", seasons);
        o.insert("number_of_episodes", seasons * 5);
        o.insert("episode_run_time", QJsonArray{42});
        QJsonArray s;
        // Season ids append the season number to the title's id: season 2 of 820001 is 8200012.
        // They stay unique as long as a series has fewer than ten seasons.
        for (int k = 1; k <= seasons; ++k)
            s.append(QJsonObject{{"id", tmdbId * 10 + k},
                                 {"season_number", k},
                                 {"name", QStringLiteral("Season %1").arg(k)},
                                 {"episode_count", 5},
                                 {"air_date", date},
                                 {"overview", QString()},
                                 {"poster_path", poster}});
        o.insert("seasons", s);
    }
    return o;
}

// ----- generated files -----

void drawPicture(const QString &path, const QString &label, int hue, bool poster)
{
    // The sizes repeat the width and height that tmdbDetails reports for posters and backdrops, so
    // change them together.
    const QSize size = poster ? QSize(342, 513) : QSize(780, 439);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    // fromHsv takes hues from 0 to 359 while callers pass plain multiples such as 60 * 37 = 2220,
    // which wraps to 60. The second colour is 40 degrees further round the circle and darker.
    g.setColorAt(0, QColor::fromHsv(hue % 360, 170, 150));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 50));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawEllipse(QPoint(size.width() * 3 / 4, size.height() / 4), size.width() / 3, size.width() / 3);
    // The dark band over the lower third is where the label is drawn, so that white text stays
    // readable on any hue.
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRect(0, size.height() * 2 / 3, size.width(), size.height() / 3);
    // Text needs the GUI font machinery; without a GUI application the picture stays plain.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont f = p.font();
        f.setPixelSize(poster ? 34 : 44);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(16, size.height() * 2 / 3, size.width() - 32, size.height() / 3),
                   Qt::AlignCenter | Qt::TextWordWrap, label);
    }
    // The painter must let go of the image before it is saved.
    p.end();
    // Saving does not create folders, so the target's folder has to be there first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    image.save(path, "JPG", 80);
}

// An episode's chapters: an opening, the story and closing credits long enough to be skipped
// before the next-episode card comes up (10 s before the end).
const char *const kEpisodeChapters = ";FFMETADATA1\n"
                                     "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=6000\ntitle=Opening\n"
                                     "[CHAPTER]\nTIMEBASE=1/1000\nSTART=6000\nEND=16000\ntitle=Episode\n"
                                     "[CHAPTER]\nTIMEBASE=1/1000\nSTART=16000\nEND=30000\ntitle=End credits\n";

// Runs ffmpeg to make a 30-second clip and returns false when that fails. The result is built
// under a temporary name and renamed at the end, because ensureMedia takes any file at the final
// path as finished; an interrupted run must not leave half a clip there. The call blocks until
// ffmpeg ends or the time limit passes.
bool makeSampleClip(const QString &ffmpeg, const QString &path, int variant, bool chapters = false)
{
    static const char *sources[] = {"testsrc=size=320x180:rate=25:duration=30",
                                    "testsrc2=size=320x180:rate=25:duration=30",
                                    "smptebars=size=320x180:rate=25:duration=30"};
    static const int tones[] = {440, 523, 659};
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Two audio tracks (English and a Luganda voice-over, told apart by their language tags; MP4
    // keeps no track titles) and one English subtitle track, so the player's track choices have
    // something to choose from.
    const QString subtitles = path + QStringLiteral(".part.srt");
    {
        // The inner block closes the file, and so flushes it, before ffmpeg opens it by name.
        QFile srt(subtitles);
        if (!srt.open(QIODevice::WriteOnly))
            return false;
        srt.write("1\n00:00:01,000 --> 00:00:10,000\nSample subtitle one\n\n"
                  "2\n00:00:12,000 --> 00:00:28,000\nSample subtitle two\n\n");
    }
    const QString metadata = path + QStringLiteral(".part.ffmeta");
    QStringList chapterArgs;
    if (chapters) {
        QFile meta(metadata);
        if (!meta.open(QIODevice::WriteOnly))
            return false;
        meta.write(kEpisodeChapters);
        // The 4 is the position of this file among the ffmpeg inputs, counted from 0: picture, two
        // tones, subtitles, then this one. Adding or moving an input means changing this number
        // and the -map arguments.
        chapterArgs = {"-f", "ffmetadata", "-i", metadata, "-map_chapters", "4"};
    }
    QProcess proc;
    // ffmpeg writes its messages to standard error; merging the channels lets readAll() below put
    // them in the warning.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    // The second tone is the next one in the list, so the two audio tracks can be told apart by
    // ear: variant 0 has 440 and 523 Hz, variant 2 has 659 and 440 Hz. -y overwrites a leftover
    // temporary file instead of asking. faststart puts the index at the front of the MP4, so
    // playback can begin before the whole file has arrived. The temporary name still ends in .mp4
    // because ffmpeg picks the container from the extension.
    proc.start(ffmpeg, QStringList{"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", sources[variant % 3],
                        "-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=30").arg(tones[variant % 3]),
                        "-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=30").arg(tones[(variant + 1) % 3]),
                        "-i", subtitles} + chapterArgs + QStringList{"-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                        "-b:a", "64k", "-c:s", "mov_text",
                        "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=lug",
                        "-metadata:s:s:0", "language=eng", "-movflags", "+faststart", path + QStringLiteral(".part.mp4")});
    // Gives ffmpeg at most 60 seconds. The two input files are removed next, whether or not it
    // succeeded.
    const bool finished = proc.waitForFinished(60000);
    QFile::remove(subtitles);
    QFile::remove(metadata);
    // The exit code means something only after a normal exit, so the exit status is tested before
    // it.
    if (!finished || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        qWarning("navri-devserver - ffmpeg failed: %s", proc.readAll().constData());
        QFile::remove(path + QStringLiteral(".part.mp4"));
        return false;
    }
    // QFile::rename refuses to replace an existing file, so an old clip has to go first.
    QFile::remove(path);
    return QFile::rename(path + QStringLiteral(".part.mp4"), path);
}

// Places a sample clip under a title's own name. A hard link takes no extra space, so many titles
// can share one clip; where linking fails, for example across file systems, the clip is copied.
// Linked names share their content, so writing into one of them in place changes the others too.
void linkOrCopy(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    std::error_code ec;
    // The overload with an error code reports failure through ec instead of throwing.
    std::filesystem::create_hard_link(from.toStdString(), to.toStdString(), ec);
    if (ec)
        QFile::copy(from, to);
}

// One file the catalogue expects on disk, kept as a row of seed_media until ensureMedia makes it.
struct MediaItem
{
    QString path;      // relative to the data folder
    QString kind;      // poster | backdrop | video | episode (a video with chapters) | text
    // Drawn on a picture, or written as the content of a text file. Clips do not use it.
    QString label;
    // Has two uses: the base colour of a picture, and for videos and episodes the number that
    // picks one of the sample clips. It must not be negative.
    int hue = 0;
};

// Writes the rows within the caller's transaction and stops at the first failure. It returns no
// message, so callers supply their own.
bool addMedia(QSqlDatabase db, const QList<MediaItem> &items)
{
    Batch b(db, "INSERT OR REPLACE INTO seed_media (path, kind, label, hue) VALUES (?, ?, ?, ?)");
    for (const MediaItem &m : items)
        if (!b.run({m.path, m.kind, m.label, m.hue}))
            return false;
    return true;
}

bool runAll(QSqlDatabase db, const QStringList &statements, QString *error)
{
    for (const QString &s : statements) {
        QSqlQuery q(db);
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Keeps a note in the database of what was seeded, replacing an earlier note under the same key.
bool setMeta(QSqlDatabase db, const QString &key, const QString &value)
{
    Batch b(db, "INSERT OR REPLACE INTO devserver_meta (key, value) VALUES (?, ?)");
    return b.run({key, value});
}

} // namespace

// Makes the files listed in seed_media that are not on disk. The list is read from the database,
// not passed in, so this also works on a database seeded earlier, and a deleted file comes back on
// the next call. Problems with ffmpeg lead to warnings and missing videos, not to an error for the
// caller.
void Seeder::ensureMedia(const Context &ctx)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(ctx.db);
    q.exec("SELECT path, kind, label, hue FROM seed_media ORDER BY path");
    QList<MediaItem> missing;
    while (q.next()) {
        const MediaItem m{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()};
        // Existence is the only test. A picture whose label or hue has changed in the database is
        // not redrawn until its file is deleted.
        if (!QFileInfo::exists(QDir(ctx.dataDir).filePath(m.path)))
            missing << m;
    }
    if (missing.isEmpty())
        return;

    // Films play plain clips; episodes play clips with chapters (an opening and closing credits).
    QStringList clips, episodeClips;
    // The result is empty when ffmpeg is not on the search path. Pictures and text files are then
    // still made, and the videos stay missing, so a later call tries them again.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The two flags avoid running ffmpeg for a kind of clip that no missing file needs.
    bool videosWanted = false, episodesWanted = false;
    for (const MediaItem &m : missing) {
        videosWanted = videosWanted || m.kind == QLatin1String("video");
        episodesWanted = episodesWanted || m.kind == QLatin1String("episode");
    }
    if ((videosWanted || episodesWanted) && ffmpeg.isEmpty())
        qWarning("navri-devserver - ffmpeg not found: seeding without sample videos");
    // Prepares up to three sample clips of each wanted kind. A clip from an earlier run is reused,
    // and one that cannot be made is left out, so either list may end up with fewer than three
    // entries.
    for (int v = 0; v < 3 && !ffmpeg.isEmpty(); ++v) {
        const QString clip = QDir(ctx.dataDir).filePath(QStringLiteral("samples/clip%1.mp4").arg(v + 1));
        if (videosWanted && (QFileInfo::exists(clip) || makeSampleClip(ffmpeg, clip, v)))
            clips << clip;
        const QString episode = QDir(ctx.dataDir).filePath(QStringLiteral("samples/episode%1.mp4").arg(v + 1));
        if (episodesWanted && (QFileInfo::exists(episode) || makeSampleClip(ffmpeg, episode, v, true)))
            episodeClips << episode;
    }
    for (const MediaItem &m : missing) {
        const QString target = QDir(ctx.dataDir).filePath(m.path);
        if (m.kind == QLatin1String("poster") || m.kind == QLatin1String("backdrop")) {
            drawPicture(target, m.label, m.hue, m.kind == QLatin1String("poster"));
        } else if (m.kind == QLatin1String("video") || m.kind == QLatin1String("episode")) {
            // The remainder uses the real length of the list, so it also works when some clips
            // failed. With three clips, film 5 gets index 2, the third one; with two clips it gets
            // index 1. With no clips the file is skipped.
            const QStringList &from = m.kind == QLatin1String("video") ? clips : episodeClips;
            if (!from.isEmpty())
                linkOrCopy(from[m.hue % from.size()], target);
        } else {
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile f(target);
            if (f.open(QIODevice::WriteOnly))
                f.write(m.label.toUtf8() + '\n');
        }
    }
    qInfo("navri-devserver - generated %d media files in %lld ms", int(missing.size()), timer.elapsed());
}

// Writes the small hand-tuned catalogue, the demo account and its watching data. Ids are fixed, so
// it is meant for a database without earlier seed rows. Any failed insert undoes the whole
// transaction and leaves its message in *error, which must point to a string.
bool Seeder::seedDemo(const Context &ctx, QString *error)
{
    QSqlDatabase db = ctx.db;
    const QString base = ctx.baseUrl;
    QList<MediaItem> media;
    db.transaction();

    Batch vj(db, "INSERT INTO vjs (id, name, created_at) VALUES (?, ?, ?)");
    // In the failure line the comma operator runs its parts in order: store the message, roll
    // back, then return false. The same form is used in the rest of the seeders.
    for (int i = 0; i < kVjs.size(); ++i)
        if (!vj.run({i + 1, kVjs[i], isoDaysAgo(400 - i)}))
            return *error = vj.error(), db.rollback(), false;
    Batch genre(db, "INSERT INTO genres (id, name) VALUES (?, ?)");
    for (int i = 0; i < kGenres.size(); ++i)
        if (!genre.run({i + 1, kGenres[i]}))
            return *error = genre.error(), db.rollback(), false;

    // Holds the TMDB side of the catalogue, filled next to the films and series so that both carry
    // the same titles and pictures.
    Batch tmdb(db, "INSERT INTO tmdb_titles (kind, id, title, popularity, details) VALUES (?, ?, ?, ?, ?)");
    Batch movie(db, "INSERT INTO movies (id, title, description, vj_id, published, created_at, genre_ids, "
                    "exclusive_from_navri_movies, video_url, trailer_url, videolink_url, tmdb_id, thumbnail_url, "
                    "cover_image_url, poster_path, backdrop_path, release_date) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The film number i is also the row id, and the conditions on it spread special cases over the
    // list. Changing a number here moves a case to another film, and the history, watchlist and
    // positions further down refer to films by the same numbers.
    for (int i = 1; i <= kDemoMovies; ++i) {
        const int k = i - 1;
        // Every third film gets "The ". Film 1 is "Amber Harbor"; film 13 has the same first word,
        // but its second is entry (1 + 12) % 10 = 3, so it is "Amber Lantern". No two of the 60
        // titles are equal, so no two films share a slug or a video file.
        const QString title = (i % 3 == 0 ? QStringLiteral("The ") : QString()) + kWordsA[k % 12] + QLatin1Char(' ')
            + kWordsB[(k / 12 + k) % 10];
        const QString slug = slugify(title);
        const QString description = QStringLiteral("%1 follows an unlikely pair through a %2 season of choices, "
                                                   "debts and second chances.")
                                        .arg(title, kWordsA[(k + 5) % 12].toLower());
        // Films 13, 26, 39 and 52 have no VJ. The others go round the list, starting with id 1 for
        // film 1.
        const QVariant vjId = i % 13 == 0 ? QVariant() : QVariant((k % kVjs.size()) + 1);
        const bool published = i != 17 && i != 34 && i != 51;
        // Higher numbers are older, three days per film, and films 58 and 59 have no creation date
        // at all. The hour stays between 8 and 17.
        const QVariant created = (i == 58 || i == 59) ? QVariant() : QVariant(isoDaysAgo(i * 3, 8 + i % 10));
        const QJsonArray genres = genreIdsFor(i);
        const bool exclusive = i % 7 == 1;
        QString video = base + QStringLiteral("/media/movies/%1.mp4").arg(slug);
        QString videolink;
        QString trailer;
        // Films 5, 15, 25 and so on have their address in videolink_url and NULL in video_url;
        // their file lies in the alt folder. Films 44 and 60 have neither address, and no file is
        // listed for them.
        if (i % 10 == 5) {
            videolink = base + QStringLiteral("/media/movies/alt/%1.mp4").arg(slug);
            media << MediaItem{QStringLiteral("media/movies/alt/%1.mp4").arg(slug), "video", title, i};
            video.clear();
        } else if (i != 60 && i != 44) {
            media << MediaItem{QStringLiteral("media/movies/%1.mp4").arg(slug), "video", title, i};
        }
        // Every third film has a trailer address. Film 60 is one of them, which leaves it with a
        // trailer and no video.
        if (i % 3 == 0 || i == 60)
            trailer = base + QStringLiteral("/youtube/watch?v=") + youtubeKey(QStringLiteral("trailer-m%1").arg(i));
        if (i == 60 || i == 44)
            video.clear();
        // Film 44 is the bare case: no video, no trailer and, just below, no TMDB id.
        if (i == 44)
            trailer.clear();
        // Every eleventh film has no link to TMDB either. Its tmdb_titles row is still written
        // further down, so the details exist although the film does not point to them.
        const QVariant tmdbId = (i % 11 == 0 || i == 44) ? QVariant() : QVariant(kTmdbMovieBase + i);
        const QString poster = QStringLiteral("/poster_m%1.jpg").arg(i);
        const QString backdrop = QStringLiteral("/backdrop_m%1.jpg").arg(i);
        // Every fourth film carries complete picture addresses. The others have NULL there and
        // just the relative poster_path and backdrop_path.
        const QString thumb = i % 4 == 0 ? base + QStringLiteral("/t/p/w342") + poster : QString();
        const QString cover = i % 4 == 0 ? base + QStringLiteral("/t/p/w780") + backdrop : QString();
        // The day runs from 1 to 28, so the date is valid in every month. Film 1 gives 2002-02-02.
        const QString release = QStringLiteral("%1-%2-%3").arg(1995 + (i * 7) % 30).arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        if (!movie.run({i, title, description, vjId, published ? 1 : 0, created, jsonText(genres), exclusive ? 1 : 0,
                        nullable(video.isEmpty() ? QString() : video), nullable(trailer.isEmpty() ? QString() : trailer),
                        nullable(videolink.isEmpty() ? QString() : videolink), tmdbId,
                        nullable(thumb.isEmpty() ? QString() : thumb), nullable(cover.isEmpty() ? QString() : cover),
                        poster, backdrop, release}))
            return *error = movie.error(), db.rollback(), false;
        // The poster path already begins with a slash, so the folder is added without one. Both
        // pictures get the same hue and look as if they belong together.
        media << MediaItem{QStringLiteral("images") + poster, "poster", title, i * 37}
              << MediaItem{QStringLiteral("images") + backdrop, "backdrop", title, i * 37};
        const QJsonObject d = tmdbDetails("movie", kTmdbMovieBase + i, title, description, poster, backdrop, release, i,
                                          genres, 0);
        // The popularity column is read back from the details, so the column and the JSON cannot
        // disagree.
        if (!tmdb.run({"movie", kTmdbMovieBase + i, title, d.value("popularity").toDouble(), jsonText(d)}))
            return *error = tmdb.error(), db.rollback(), false;
    }

    Batch series(db, "INSERT INTO series (id, title, description, vj_id, published, created_at, genre_ids, "
                     "exclusive_from_navri, video_url, trailer_url, videolink_url, tmdb_id, thumbnail_url, "
                     "cover_image_url, poster_path, backdrop_path, release_date, first_air_date, number_of_seasons, "
                     "series_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Batch season(db, "INSERT INTO seasons (id, series_id, title, season_number, \"order\", published, created_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)");
    Batch episode(db, "INSERT INTO episodes (id, season_id, title, description, episode_number, season_number, "
                      "video_url, published, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // These counters run on across all series, which keeps season and episode ids unique in their
    // tables.
    int seasonId = 0, episodeId = 0;
    for (int j = 1; j <= kDemoSeries; ++j) {
        const qint64 id = kSeriesIdBase + j;
        const QString title = kSeries[j - 1];
        const QString slug = slugify(title);
        const QString description = QStringLiteral("%1: a story told across seasons, re-voiced for home audiences.").arg(title);
        // Series 6 has no VJ. The shift by 2 makes series 1 start with VJ 4 instead of VJ 1.
        const QVariant vjId = j == 6 ? QVariant() : QVariant(((j + 2) % kVjs.size()) + 1);
        const bool published = j != 11;
        const QJsonArray genres = genreIdsFor(j + 20);
        // Series 1, 2 and 3 have two, three and one seasons, and the pattern repeats. Series 12
        // would get one from the formula as well; the explicit case keeps it at one, which the
        // publishing rule for its only season relies on.
        const int seasonCount = j == 12 ? 1 : j % 3 + 1;
        const QString poster = QStringLiteral("/poster_s%1.jpg").arg(j);
        const QString backdrop = QStringLiteral("/backdrop_s%1.jpg").arg(j);
        // The month is 1 + j % 9, so it has one digit and the written 0 is enough padding. Series
        // 1 gives 2011-02-15.
        const QString firstAir = QStringLiteral("%1-0%2-15").arg(2010 + j).arg(1 + j % 9);
        const QString trailer = j % 2 == 0
            ? base + QStringLiteral("/youtube/watch?v=") + youtubeKey(QStringLiteral("trailer-s%1").arg(j))
            : QString();
        const QVariant tmdbId = j == 9 ? QVariant() : QVariant(kTmdbTvBase + j);
        // Both video addresses of a series are NULL, because playback addresses belong to its
        // episodes. The first air date fills release_date as well as first_air_date.
        if (!series.run({id, title, description, vjId, published ? 1 : 0, isoDaysAgo(j * 5 + 1, 20), jsonText(genres),
                         j % 4 == 1 ? 1 : 0, QVariant(), nullable(trailer.isEmpty() ? QString() : trailer), QVariant(),
                         tmdbId, j % 3 == 0 ? QVariant(base + QStringLiteral("/t/p/w342") + poster) : QVariant(),
                         QVariant(), poster, backdrop, firstAir, firstAir, seasonCount, "standard"}))
            return *error = series.error(), db.rollback(), false;
        media << MediaItem{QStringLiteral("images") + poster, "poster", title, j * 53 + 7}
              << MediaItem{QStringLiteral("images") + backdrop, "backdrop", title, j * 53 + 7};
        // Cast, crew and video line-up depend on n modulo 100 or 5, so adding 100 leaves them the
        // same as for film j: series 1 and film 1 share their people. The vote and popularity
        // figures do change.
        const QJsonObject d = tmdbDetails("tv", kTmdbTvBase + j, title, description, poster, backdrop, firstAir, j + 100,
                                          genres, seasonCount);
        if (!tmdb.run({"tv", kTmdbTvBase + j, title, d.value("popularity").toDouble(), jsonText(d)}))
            return *error = tmdb.error(), db.rollback(), false;

        for (int s = 1; s <= seasonCount; ++s) {
            ++seasonId;
            // The last season of every fourth series is not published yet; so is the only season of the last one.
            const bool seasonPublished = !(j == 12 || (j % 4 == 0 && s == seasonCount && seasonCount > 1));
            // By the rule above, season 2 of series 4 and season 3 of series 8 are unpublished
            // although their series are published. The season number also serves as the sort
            // order.
            if (!season.run({seasonId, id, QStringLiteral("Season %1").arg(s), s, s, seasonPublished ? 1 : 0,
                             isoDaysAgo(j * 5, 6 + s)}))
                return *error = season.error(), db.rollback(), false;
            const int episodes = j % 2 == 1 ? 5 : 4;
            for (int e = 1; e <= episodes; ++e) {
                ++episodeId;
                // Both numbers are padded to two digits: season 1, episode 2 gives s01e02.
                const QString code = QStringLiteral("s%1e%2").arg(s, 2, 10, QLatin1Char('0')).arg(e, 2, 10, QLatin1Char('0'));
                QVariant url = base + QStringLiteral("/media/series/%1/%2.mp4").arg(slug, code);
                // Stays true when the episode's file goes to the plain media path. The cases below
                // clear it when they list files of their own or when there is nothing to play.
                bool fileNeeded = true;
                // This applies to the first season of series 2, 6 and 10. The episode address ends
                // in a slash and names a folder, so a client has to find the video among the files
                // in it.
                if (j % 4 == 2 && s == 1) {
                    // Episodes kept on the open file host behind a folder listing.
                    const QString folder = QStringLiteral("public/series/%1/%2/").arg(slug, code);
                    url = base + QLatin1Char('/') + folder;
                    fileNeeded = false;
                    // The notes and the subtitle file share the folder with the video, so picking
                    // the first file of the listing is not enough.
                    media << MediaItem{folder + QStringLiteral("notes.txt"), "text", title + QLatin1Char(' ') + code, 0}
                          << MediaItem{folder + QStringLiteral("%1.%2.srt").arg(slug, code), "text", "1\n00:00:00,000 --> 00:00:02,000\n...", 0};
                    // The file names differ on purpose from the slug form. Episode 4 is named like
                    // EPISODE-S01E04.MP4, with an upper-case extension, and the others contain the
                    // title with its spaces. These series have four episodes per season, so each
                    // such season has one of the upper-case kind.
                    if (e == 4)
                        media << MediaItem{folder + QStringLiteral("EPISODE-%1.MP4").arg(code.toUpper()), "episode", title, e};
                    else
                        media << MediaItem{folder + QStringLiteral("%1 %2.mp4").arg(title, code.toUpper()), "episode", title, e};
                }
                if (j == 5 && e == 4) {
                    url = QString();   // empty address: not available yet
                    fileNeeded = false;
                }
                // Episode 3 in both seasons of series 7 has a NULL address and no file.
                if (j == 7 && e == 3) {
                    url = QVariant();
                    fileNeeded = false;
                }
                // In every third series the last episode of season 1 is unpublished: episode 5 of
                // series 3, episode 4 of series 6.
                const bool episodePublished = !(j % 3 == 0 && s == 1 && e == episodes);
                // Adding the episode number makes neighbouring episodes use different clips when
                // more than one clip is available.
                if (fileNeeded)
                    media << MediaItem{QStringLiteral("media/series/%1/%2.mp4").arg(slug, code), "episode", title, j + e};
                if (!episode.run({episodeId, seasonId, QStringLiteral("Episode %1").arg(e),
                                  QStringLiteral("Part %1 of season %2 of %3.").arg(e).arg(s).arg(title), e, s, url,
                                  episodePublished ? 1 : 0, isoDaysAgo(j * 5, 6 + s)}))
                    return *error = episode.error(), db.rollback(), false;
            }
        }
    }

    // The demo account and what it has watched.
    const QString userId = ctx.auth->createUser(ctx.demoEmail, ctx.demoPassword);
    // An empty id means that the account could not be made. The rows below all hang on this id, so
    // there is no point in going on.
    if (userId.isEmpty())
        return *error = QStringLiteral("cannot create the demo account"), db.rollback(), false;
    Batch profile(db, "INSERT INTO profiles (id, name, avatar_url, role, created_at, favorite_vjs, favorite_genres, "
                      "favorite_actors) VALUES (?, ?, ?, 'user', ?, ?, ?, NULL)");
    // The display name is the part of the address before the @. Favourite VJs and genres are
    // stored by name, not by id.
    if (!profile.run({userId, ctx.demoEmail.section(QLatin1Char('@'), 0, 0), "avatar_3", isoDaysAgo(30),
                      jsonText(QJsonArray{kVjs[0], kVjs[2]}), jsonText(QJsonArray{"Action", "Drama"})}))
        return *error = profile.error(), db.rollback(), false;

    // Reads a film back and packs it as the JSON copy that history and watchlist rows carry. The
    // film must already be inserted; the same connection sees its own uncommitted rows. A film
    // without a VJ would come out with vj_id 0, so the lists below leave out multiples of 13.
    auto movieRecord = [&](qint64 id) {
        QSqlQuery q(db);
        q.prepare("SELECT id, title, description, poster_path, backdrop_path, vj_id, release_date FROM movies WHERE id = ?");
        q.addBindValue(id);
        q.exec();
        q.next();
        return QJsonObject{{"id", q.value(0).toLongLong()},
                           {"title", q.value(1).toString()},
                           {"description", q.value(2).toString()},
                           {"poster_path", q.value(3).toString()},
                           {"backdrop_path", q.value(4).toString()},
                           {"vj_id", q.value(5).toLongLong()},
                           {"release_date", q.value(6).toString()},
                           {"content_type", "movie"}};
    };
    Batch history(db, "INSERT INTO history (user_id, movie_id, movie_data, watched_at) VALUES (?, ?, ?, ?)");
    const QList<qint64> watched = {2, 9, 23, 41};
    for (int h = 0; h < watched.size(); ++h) {
        QJsonObject rec = movieRecord(watched[h]);
        // Unlike the catalogue dates, these follow the clock, so the history looks recent: the
        // first film was watched one day ago, the next two days ago. The time is local and has no
        // zone suffix. The record repeats it as last_watched.
        const QString when = QDateTime::currentDateTime().addDays(-h - 1).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"));
        rec.insert("last_watched", when);
        if (!history.run({userId, QString::number(watched[h]), jsonText(rec), when}))
            return *error = history.error(), db.rollback(), false;
    }
    Batch watch(db, "INSERT INTO watchlist (user_id, movie_id, movie_data) VALUES (?, ?, ?)");
    for (qint64 m : {4, 15, 30})
        if (!watch.run({userId, QString::number(m), jsonText(movieRecord(m))}))
            return *error = watch.error(), db.rollback(), false;
    Batch position(db, "INSERT INTO playback_positions (user_id, movie_id, position_seconds, updated_at) VALUES (?, ?, ?, ?)");
    // Each pair is a film and a small number with two uses: the position in seconds and how many
    // hours ago it was saved. Film 2 stands at 2 seconds, saved two hours ago. Film 41 is in the
    // history without a position.
    const QList<QPair<qint64, int>> positions = {{2, 2}, {9, 1}, {23, 3}};
    for (const auto &p : positions)
        if (!position.run({userId, QString::number(p.first), p.second,
                           QDateTime::currentDateTime().addSecs(-3600 * p.second).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"))}))
            return *error = position.error(), db.rollback(), false;

    // The file list is written in the same transaction as the rows that refer to the files, so
    // both are kept or neither is.
    if (!addMedia(db, media))
        return *error = QStringLiteral("cannot record media"), db.rollback(), false;
    setMeta(db, "seed", "demo");
    if (!db.commit())
        return *error = db.lastError().text(), false;
    // Runs after the commit because making clips can take long and the transaction should not stay
    // open meanwhile. Missing videos do not turn the seeding into a failure.
    ensureMedia(ctx);
    return true;
}

// Writes a catalogue of count titles for trying out large lists. All of them share one poster, one
// backdrop and one clip, so the disk use does not grow with count. Like seedDemo it uses fixed
// ids, needs a valid error pointer and rolls back when an insert fails.
bool Seeder::seedLarge(const Context &ctx, int count, QString *error)
{
    QSqlDatabase db = ctx.db;
    const QString base = ctx.baseUrl;
    db.transaction();
    Batch vj(db, "INSERT INTO vjs (id, name, created_at) VALUES (?, ?, ?)");
    for (int i = 0; i < kVjs.size(); ++i)
        if (!vj.run({i + 1, kVjs[i], isoDaysAgo(400 - i)}))
            return *error = vj.error(), db.rollback(), false;
    Batch genre(db, "INSERT INTO genres (id, name) VALUES (?, ?)");
    for (int i = 0; i < kGenres.size(); ++i)
        if (!genre.run({i + 1, kGenres[i]}))
            return *error = genre.error(), db.rollback(), false;

    // A quarter of the titles are series, rounded down, and the films take the rest, so the sum is
    // exactly count: 1000 gives 250 series and 750 films, and 7 gives 1 and 6.
    const int seriesCount = count / 4;
    const int movieCount = count - seriesCount;
    Batch movie(db, "INSERT INTO movies (id, title, description, vj_id, published, created_at, genre_ids, "
                    "exclusive_from_navri_movies, video_url, tmdb_id, poster_path, backdrop_path, release_date) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 1; i <= movieCount; ++i) {
        const int k = i - 1;
        // The words repeat after 120 films, so the number at the end is what keeps titles apart.
        // Film 13 is "Amber Orchard 13".
        const QString title = QStringLiteral("%1 %2 %3").arg(kWordsA[k % 12], kWordsB[(k / 12) % 10]).arg(i);
        if (!movie.run({i, title, QStringLiteral("Generated title number %1.").arg(i), i % 13 == 0 ? QVariant() : QVariant(k % 8 + 1),
                        i % 17 == 0 ? 0 : 1, isoDaysAgo(i % 3000, i % 24), jsonText(genreIdsFor(i)), i % 7 == 1 ? 1 : 0,
                        base + QStringLiteral("/media/large/sample.mp4"), QVariant(), "/poster_large.jpg",
                        "/backdrop_large.jpg", QStringLiteral("%1-01-01").arg(1980 + i % 45)}))
            return *error = movie.error(), db.rollback(), false;
    }
    Batch series(db, "INSERT INTO series (id, title, description, vj_id, published, created_at, genre_ids, "
                     "exclusive_from_navri, poster_path, backdrop_path, first_air_date, number_of_seasons, series_type) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 'standard')");
    Batch season(db, "INSERT INTO seasons (id, series_id, title, season_number, \"order\", published) VALUES (?, ?, 'Season 1', 1, 1, 1)");
    Batch episode(db, "INSERT INTO episodes (id, season_id, title, episode_number, season_number, video_url, published) "
                      "VALUES (?, ?, ?, ?, 1, ?, 1)");
    int episodeId = 0;
    for (int j = 1; j <= seriesCount; ++j) {
        // Series ids continue after the last film, so no id is used by both. With 750 films the
        // first series is 751.
        const qint64 id = movieCount + j;
        if (!series.run({id, QStringLiteral("Series %1 %2").arg(kWordsB[j % 10]).arg(j), QStringLiteral("Generated series %1.").arg(j),
                         j % 13 == 0 ? QVariant() : QVariant(j % 8 + 1), 1, isoDaysAgo(j % 3000, j % 24),
                         jsonText(genreIdsFor(j)), j % 5 == 1 ? 1 : 0, "/poster_large.jpg", "/backdrop_large.jpg",
                         QStringLiteral("%1-01-01").arg(1990 + j % 35)}))
            return *error = series.error(), db.rollback(), false;
        // Each series has one season, so the series number j can serve as the season id, and the
        // episodes below refer to it.
        if (!season.run({j, id}))
            return *error = season.error(), db.rollback(), false;
        for (int e = 1; e <= 2; ++e)
            if (!episode.run({++episodeId, j, QStringLiteral("Episode %1").arg(e), e,
                              base + QStringLiteral("/media/large/sample.mp4")}))
                return *error = episode.error(), db.rollback(), false;
    }
    // These paths must match the picture and video addresses written into the rows above, since
    // they are the files those rows stand for.
    if (!addMedia(db, {MediaItem{"images/poster_large.jpg", "poster", "Navri", 30},
                       MediaItem{"images/backdrop_large.jpg", "backdrop", "Navri", 30},
                       MediaItem{"media/large/sample.mp4", "video", "sample", 0}}))
        return *error = QStringLiteral("cannot record media"), db.rollback(), false;
    if (!ctx.auth->createUser(ctx.demoEmail, ctx.demoPassword).isEmpty()) {
        // the account exists for sign-in; profile rows are made by the app itself
    }
    setMeta(db, "seed", QStringLiteral("large %1").arg(count));
    if (!db.commit())
        return *error = db.lastError().text(), false;
    ensureMedia(ctx);
    return true;
}

// Gives the demo account a history of up to count films, with a playback position for each. It
// works on a database that already has the account and the films, and writes no media. Both checks
// come before the transaction starts, so failing them changes nothing.
bool Seeder::seedWatchHistory(const Context &ctx, int count, QString *error)
{
    QSqlDatabase db = ctx.db;
    QSqlQuery user(db);
    user.prepare("SELECT id FROM auth_users WHERE email = ?");
    user.addBindValue(ctx.demoEmail);
    if (!user.exec() || !user.next())
        return *error = QStringLiteral("no demo account to give a history"), false;
    const QString userId = user.value(0).toString();
    // Films without a VJ are left out, so vj_id in each record is a real id. The fixed order means
    // that the same films are chosen on each run over the same catalogue.
    QSqlQuery films(db);
    if (!films.exec("SELECT id, title, description, poster_path, backdrop_path, vj_id, release_date FROM movies "
                    "WHERE vj_id IS NOT NULL ORDER BY id"))
        return *error = films.lastError().text(), false;
    // The records are all collected before the first insert, so no read over the films is still
    // running while rows are written.
    QList<QJsonObject> records;
    // The runtime is made up from the id and lies between 90 and 149 minutes: film 61 gets 90 + 1
    // = 91.
    while (films.next())
        records << QJsonObject{{"id", films.value(0).toLongLong()},
                               {"title", films.value(1).toString()},
                               {"description", films.value(2).toString()},
                               {"poster_path", films.value(3).toString()},
                               {"backdrop_path", films.value(4).toString()},
                               {"vj_id", films.value(5).toLongLong()},
                               {"release_date", films.value(6).toString()},
                               {"runtime", 90 + int(films.value(0).toLongLong() % 60)},
                               {"content_type", "movie"}};
    if (records.isEmpty())
        return *error = QStringLiteral("no films with a VJ to put in the history"), false;
    db.transaction();
    Batch history(db, "INSERT INTO history (user_id, movie_id, movie_data, watched_at) VALUES (?, ?, ?, ?)");
    Batch position(db, "INSERT INTO playback_positions (user_id, movie_id, position_seconds, updated_at) VALUES (?, ?, ?, ?)");
    // Taken once, so the times below are spaced exactly, however long the inserts take.
    const QDateTime now = QDateTime::currentDateTime();
    // Ends at whichever comes first, the requested count or the last film found.
    for (int i = 0; i < count && i < records.size(); ++i) {
        QJsonObject rec = records.at(i);
        const QString id = QString::number(rec.value("id").toInteger());
        // Entries lie ten minutes apart, going back: the first is ten minutes old and the sixth
        // one hour. No two times are equal, so sorting by time gives a definite order. The LL
        // suffix makes the product 64-bit.
        const QString when = now.addSecs(-600LL * (i + 1)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"));
        rec.insert("last_watched", when);
        if (!history.run({userId, id, jsonText(rec), when}))
            return *error = history.error(), db.rollback(), false;
        // Positions lie between 60 and 5059 seconds; the second film stands at 60 + 97 = 157. The
        // position has the same time as its history row.
        if (!position.run({userId, id, 60 + (i * 97) % 5000, when}))
            return *error = position.error(), db.rollback(), false;
    }
    setMeta(db, "watch_history", QString::number(count));
    if (!db.commit())
        return *error = db.lastError().text(), false;
    return true;
}

} // namespace navri::dev
