/*
 * Turns the user's subtitle choices into engine options and keeps them in the preferences. The
 * offered sizes, colours, backgrounds and positions are fixed lists that serve both the menu,
 * through choices(), and the check in set(), so a new entry in a list is at once shown and
 * accepted. load() starts from the struct's defaults and passes stored listed values through
 * set(), and save() writes all six fields back under the same keys. engineOptions() and
 * positionClearOf() only read the style, so the caller sends the results to the engine.
 */
#include "SubtitleStyle.h"

#include "core/platform/PreferencesStore.h"

#include <algorithm>
#include <cmath>

namespace {

// load() and save() share these keys. Renaming one makes load() miss what was stored under the old
// name, and the field then starts at its default.
const QString kSize = QStringLiteral("player_subtitle_size");
const QString kColor = QStringLiteral("player_subtitle_color");
const QString kBackground = QStringLiteral("player_subtitle_background");
const QString kOutline = QStringLiteral("player_subtitle_outline");
const QString kPosition = QStringLiteral("player_subtitle_position");
const QString kOverride = QStringLiteral("player_subtitle_override_styled");

// Compares for exact equality, so a caller has to bring the value into the list's own spelling
// first, as set() does with the upper-case colours.
template<typename T>
bool offered(const QList<std::pair<T, QString>> &list, const T &value)
{
    for (const auto &entry : list)
        if (entry.first == value)
            return true;
    return false;
}

template<typename T>
QVariantList asChoices(const QList<std::pair<T, QString>> &list)
{
    QVariantList out;
    for (const auto &[value, label] : list)
        out.append(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}});
    return out;
}

// "#RRGGBB" with the alpha the engine reads first: "#AARRGGBB".
QByteArray withAlpha(const QString &rgb, const char *alpha)
{
    return QByteArray("#") + alpha + rgb.mid(1).toLatin1();
}

} // namespace

// The value is what gets stored and sent as sub-font-size. Taking a size off the list makes load()
// fall back to 32 for users who had stored it.
const QList<std::pair<int, QString>> &SubtitleStyle::sizes()
{
    static const QList<std::pair<int, QString>> list = {
        {24, QStringLiteral("Small")}, {32, QStringLiteral("Medium")}, {42, QStringLiteral("Large")},
        {54, QStringLiteral("Huge")}};
    return list;
}

// The values must stay in upper case, because set() upper-cases what it is given before comparing.
// A lower-case entry here could never be chosen.
const QList<std::pair<QString, QString>> &SubtitleStyle::colors()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("#FFFFFF"), QStringLiteral("White")}, {QStringLiteral("#FFEB3B"), QStringLiteral("Yellow")},
        {QStringLiteral("#80DEEA"), QStringLiteral("Cyan")},  {QStringLiteral("#A5D6A7"), QStringLiteral("Green")}};
    return list;
}

const QList<std::pair<QString, QString>> &SubtitleStyle::backgrounds()
{
    static const QList<std::pair<QString, QString>> list = {{QStringLiteral("none"), QStringLiteral("None")},
                                                            {QStringLiteral("translucent"), QStringLiteral("Translucent")},
                                                            {QStringLiteral("solid"), QStringLiteral("Solid")}};
    return list;
}

// The values go to the engine as sub-pos, where 100 is the bottom, so 90 and 75 lift the lines.
const QList<std::pair<int, QString>> &SubtitleStyle::positions()
{
    static const QList<std::pair<int, QString>> list = {
        {100, QStringLiteral("Bottom")}, {90, QStringLiteral("Raised")}, {75, QStringLiteral("Higher")}};
    return list;
}

QVariantList SubtitleStyle::choices(const QString &field)
{
    if (field == QLatin1String("size"))
        return asChoices(sizes());
    if (field == QLatin1String("color"))
        return asChoices(colors());
    if (field == QLatin1String("background"))
        return asChoices(backgrounds());
    if (field == QLatin1String("position"))
        return asChoices(positions());
    // The two on/off fields, outline and overrideStyled, have no list and get an empty one here,
    // as does an unknown name.
    return {};
}

QList<std::pair<QByteArray, QByteArray>> SubtitleStyle::engineOptions(bool engineHasBorderStyle) const
{
    // A background colour with any opacity draws a box behind each line; fully transparent draws none.
    const bool boxed = background != QLatin1String("none");
    // The background name picks the alpha in front of black: "solid" gives #FF000000, "none" gives
    // #00000000, and what is left, "translucent", gives #99000000.
    const char *boxAlpha = background == QLatin1String("solid") ? "FF" : boxed ? "99" : "00";
    QList<std::pair<QByteArray, QByteArray>> options = {
        {"sub-font-size", QByteArray::number(size)},
        {"sub-color", withAlpha(color, "FF")},
        {"sub-back-color", withAlpha(QStringLiteral("#000000"), boxAlpha)},
        {"sub-border-color", "#FF000000"},
        {"sub-border-size", outline ? "3" : "0"},
        {"sub-shadow-offset", "0"},
        {"sub-align-y", "bottom"},
        {"sub-pos", QByteArray::number(position)},
        // "force" draws styled subtitles with these settings too; "scale" keeps their own look.
        {"sub-ass-override", overrideStyled ? "force" : "scale"},
    };
    // "background-box" draws the box colour behind the text (as older engines always did);
    // without a box the outline, when chosen, is drawn the usual way.
    if (engineHasBorderStyle)
        options.emplace_back("sub-border-style", boxed ? "background-box" : "outline-and-shadow");
    return options;
}

// Turns the covered share into the lowest position still clear of it and takes the smaller of that
// and the user's own. With a quarter covered, 100 becomes 75; with an eighth covered the limit is
// 87, so a position of 75 stays. Rounding down keeps the lines above the edge, never just under
// it.
int SubtitleStyle::positionClearOf(double coveredShare) const
{
    // Written as a negation so that NaN, for which every comparison is false, also counts as
    // nothing covered.
    if (!(coveredShare > 0))
        return position;
    return std::min(position, int(std::floor(100 * (1 - std::min(coveredShare, 1.0)))));
}

// Name and value are tested together in each branch, so a known field with a refused value falls
// through to the last else and nothing is assigned. "#ffeb3b" is accepted and kept as "#FFEB3B".
bool SubtitleStyle::set(const QString &field, const QVariant &value)
{
    if (field == QLatin1String("size") && offered(sizes(), value.toInt()))
        size = value.toInt();
    else if (field == QLatin1String("color") && offered(colors(), value.toString().toUpper()))
        color = value.toString().toUpper();
    else if (field == QLatin1String("background") && offered(backgrounds(), value.toString()))
        background = value.toString();
    else if (field == QLatin1String("outline") && value.canConvert<bool>())
        outline = value.toBool();
    else if (field == QLatin1String("position") && offered(positions(), value.toInt()))
        position = value.toInt();
    else if (field == QLatin1String("overrideStyled") && value.canConvert<bool>())
        overrideStyled = value.toBool();
    else
        return false;
    return true;
}

QVariantMap SubtitleStyle::toVariant() const
{
    return {{QStringLiteral("size"), size},         {QStringLiteral("color"), color},
            {QStringLiteral("background"), background}, {QStringLiteral("outline"), outline},
            {QStringLiteral("position"), position}, {QStringLiteral("overrideStyled"), overrideStyled}};
}

SubtitleStyle SubtitleStyle::load()
{
    const auto &prefs = PreferencesStore::instance();
    // Each missing or refused value leaves the default in place on its own, so one bad entry does
    // not cost the other fields. The results of set() are ignored for that reason.
    SubtitleStyle style;
    if (const auto v = prefs.getInt(kSize))
        style.set(QStringLiteral("size"), int(*v));
    if (const auto v = prefs.getString(kColor))
        style.set(QStringLiteral("color"), *v);
    if (const auto v = prefs.getString(kBackground))
        style.set(QStringLiteral("background"), *v);
    if (const auto v = prefs.getBool(kOutline))
        style.outline = *v;
    if (const auto v = prefs.getInt(kPosition))
        style.set(QStringLiteral("position"), int(*v));
    if (const auto v = prefs.getBool(kOverride))
        style.overrideStyled = *v;
    return style;
}

void SubtitleStyle::save() const
{
    auto &prefs = PreferencesStore::instance();
    prefs.setInt(kSize, size);
    prefs.setString(kColor, color);
    prefs.setString(kBackground, background);
    prefs.setBool(kOutline, outline);
    prefs.setInt(kPosition, position);
    prefs.setBool(kOverride, overrideStyled);
}
