#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "widgets/RecordListModel.h"

// The search tab: words of a title or description, narrowed by type, genre, year and VJ. Every
// search reads all published translated rows of one table (movies, or series for the "Series"
// type) and filters them here, off the window's thread. Typing searches 400 ms after the last
// keystroke; submitting, the search icon and every filter change search at once.
//
// Overlapping searches: the most recently started one decides what is shown. An older search
// that finishes later is dropped whole (its rows, its failure and its end of loading).
//
// What the screen shows follows the searches, not the keystrokes: the suggestion rows and "No
// results found" go by the query of the most recent search, so typing changes nothing on screen
// until the search it leads to starts.
class SearchScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(RecordListModel *results READ results CONSTANT)
    Q_PROPERTY(RecordListModel *trending READ trending CONSTANT)
    Q_PROPERTY(RecordListModel *recommended READ recommended CONSTANT)
    Q_PROPERTY(QString selectedType READ selectedType NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedGenre READ selectedGenre NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedYear READ selectedYear NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedCast READ selectedCast NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedVj READ selectedVj NOTIFY filtersChanged)
    Q_PROPERTY(QStringList years READ years CONSTANT)
    // The five drop-downs: {"key", "hint", "display", "value", "options": [{"label", "value"}]}.
    Q_PROPERTY(QVariantList dropdowns READ dropdowns NOTIFY filtersChanged)
    // The three chip groups: {"key", "chips": [{"label", "value", "selected"}]}. They change only
    // when their options arrive, so a choice or the VJ list never rebuilds a chip under a press;
    // the screen reads which chip is chosen from selectedFilters.
    Q_PROPERTY(QVariantList chipGroups READ chipGroups NOTIFY chipOptionsChanged)
    // The chosen value per filter key ("type", "genre", "year", "cast", "vj").
    Q_PROPERTY(QVariantMap selectedFilters READ selectedFilters NOTIFY filtersChanged)
    Q_PROPERTY(QStringList summaryParts READ summaryParts NOTIFY changed)
    Q_PROPERTY(bool showResults READ showResults NOTIFY changed)
    Q_PROPERTY(bool showSuggestions READ showSuggestions NOTIFY changed)
    Q_PROPERTY(bool showSummary READ showSummary NOTIFY changed)
    Q_PROPERTY(bool showNoResults READ showNoResults NOTIFY changed)
    Q_PROPERTY(int currentResult READ currentResult NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    static constexpr int kDebounceMs = 400;
    static constexpr int kYearCount = 50;
    static constexpr int kChipYears = 10;
    static constexpr int kChipCast = 10;

    struct Sources
    {
        std::function<QCoro::Task<QVariantList>()> genres;
        std::function<QCoro::Task<QVariantList>(QString query, QString kind)> searchContent;
        std::function<QCoro::Task<QVariantList>()> translatedMovies;
        std::function<QCoro::Task<QVariantList>()> translatedSeries;
        std::function<QCoro::Task<QVariantList>()> vjs;
        // Every published translated row of one table, newest first, never from a cache.
        std::function<QCoro::Task<QVariantList>(QString table)> readTable;
        static Sources defaults();
    };
    static void setSourcesForTesting(std::optional<Sources> sources);

    // What one search keeps; empty texts are filters that are not set.
    struct Criteria
    {
        QString query; // trimmed
        QString vjId;
        QString genreId;
        QString year;
    };
    // The local filters, in order: text (title, else description or — only without one —
    // overview), VJ, genre, year. Row order is kept. Pure; runs on a worker thread.
    static QVariantList filterRows(QVariantList rows, Criteria criteria);
    // "series" for the "Series" type, "movies" for "Movie" and for no type.
    static QString tableFor(const QString &type);
    // The current year first, then each year before it: 50 entries.
    static QStringList yearsFrom(int currentYear);
    // The id of a row as text ("3" for 3, 3.0 or "3"); empty when absent.
    static QString idText(const QVariant &id);

    static QString searchFailedMessage();
    static QString genresFailedMessage();

    explicit SearchScreenController(QObject *parent = nullptr);
    ~SearchScreenController() override;

    QString query() const { return m_query; }
    // Stores the field's text and (re)starts the 400 ms debounce.
    void setQuery(const QString &text);
    bool loading() const { return m_loading; }
    QString errorMessage() const { return m_errorMessage; }
    RecordListModel *results() const { return m_results; }
    RecordListModel *trending() const { return m_trending; }
    RecordListModel *recommended() const { return m_recommended; }
    QString selectedType() const { return m_type; }
    QString selectedGenre() const { return m_genre; }
    QString selectedYear() const { return m_year; }
    QString selectedCast() const { return m_cast; }
    QString selectedVj() const { return m_vj; }
    QVariantMap selectedFilters() const;
    QStringList years() const { return m_years; }
    QVariantList genres() const { return m_genres; }
    QVariantList castList() const { return m_castList; }
    QVariantList vjs() const { return m_vjs; }
    QVariantList dropdowns() const;
    QVariantList chipGroups() const;
    QStringList summaryParts() const;
    bool showResults() const { return !m_loading && m_errorMessage.isEmpty() && m_results->count() > 0; }
    bool showSuggestions() const { return m_searchedQuery.isEmpty() && !m_loading && m_errorMessage.isEmpty(); }
    bool showSummary() const { return !m_loading && m_errorMessage.isEmpty(); }
    bool showNoResults() const
    {
        return !m_loading && m_errorMessage.isEmpty() && m_results->count() == 0 && !m_searchedQuery.isEmpty();
    }
    int currentResult() const { return m_currentResult; }
    static QVariantMap texts();
    bool debouncePending() const { return m_debounce.isActive(); }

    // Submit and the search icon: search now (a pending debounce still fires).
    Q_INVOKABLE void submit();
    // A drop-down entry or a chip: key "type", "genre", "year", "cast" or "vj"; an empty value
    // clears that filter. Always searches.
    Q_INVOKABLE void chooseFilter(const QString &key, const QString &value);
    Q_INVOKABLE void openResult(int index);
    // "trending" or "recommended".
    Q_INVOKABLE void openSuggestion(const QString &list, int index);
    // Keyboard: move the highlighted result (-1: none) and open it.
    Q_INVOKABLE void moveResult(int delta);
    Q_INVOKABLE bool openCurrentResult();

    // One search with the current query and filters.
    QCoro::Task<> search();
    // Start-up loads (the constructor starts all four).
    QCoro::Task<> fetchGenresAndCast();
    void fetchYears();
    QCoro::Task<> fetchTrendingAndRecommended();
    QCoro::Task<> fetchVJs();

signals:
    void changed();
    // The filter choices or the lists they offer (kept apart from `changed`, so an open
    // drop-down is not rebuilt when a search finishes).
    void filtersChanged();
    void chipOptionsChanged();
    void queryChanged();
    // A search began (after the debounce, a submit or a filter change).
    void searchStarted();
    // The newest search's rows are in `results`.
    void resultsApplied();

private:
    QString genreName(const QString &id) const;
    QString vjName(const QString &id) const;
    static void releaseLater(QVariantList rows);

    Sources m_sources;
    QString m_query;
    QString m_searchedQuery; // trimmed, of the most recently started search ("" before any)
    QString m_type;
    QString m_genre;
    QString m_year;
    QString m_cast;
    QString m_vj;
    QVariantList m_genres;
    QVariantList m_castList;
    QVariantList m_vjs;
    QStringList m_years;
    RecordListModel *m_results;
    RecordListModel *m_trending;
    RecordListModel *m_recommended;
    bool m_loading = false;
    QString m_errorMessage;
    int m_currentResult = -1;
    quint64 m_searchSeq = 0;
    QTimer m_debounce;
};
