#!/usr/bin/env bash
# Lists every colour literal in the QML sources outside the theme and exits 1 if there is any.
# Every colour comes from Theme (src/app/theme/Theme.qml) by role; a screen or widget names the
# role (Theme.accent, Theme.textSecondary, Theme.alpha(Theme.accent, 0.15) …) instead of a value.
#
# Usage: scripts/check-colours.sh [path …]
#   Each path is a QML file or a folder searched for *.qml; without paths, the repository's src/.
#
# A colour literal is a quoted hex colour ("#FF6A00", '#80FFFFFF'), a quoted colour name ("white",
# "darkgrey"; "transparent" is allowed), or a colour made or shaded in place (Qt.rgba, Qt.rgb,
# Qt.hsla, Qt.hsva, Qt.color, Qt.darker, Qt.lighter, Qt.tint). Whole-line comments are skipped.
set -u
shopt -s globstar nullglob

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "$#" -eq 0 ]; then
    cd "$root" || exit 2
    set -- src
fi

hex='["'"'"']#([0-9A-Fa-f]{3}|[0-9A-Fa-f]{4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})["'"'"']'
made='Qt\.(rgba|rgb|hsla|hsva|color|darker|lighter|tint)[[:space:]]*\('
# The SVG colour names QML accepts, less "transparent".
names='aliceblue|antiquewhite|aqua|aquamarine|azure|beige|bisque|black|blanchedalmond|blue|'\
'blueviolet|brown|burlywood|cadetblue|chartreuse|chocolate|coral|cornflowerblue|cornsilk|crimson|'\
'cyan|darkblue|darkcyan|darkgoldenrod|darkgray|darkgreen|darkgrey|darkkhaki|darkmagenta|'\
'darkolivegreen|darkorange|darkorchid|darkred|darksalmon|darkseagreen|darkslateblue|darkslategray|'\
'darkslategrey|darkturquoise|darkviolet|deeppink|deepskyblue|dimgray|dimgrey|dodgerblue|firebrick|'\
'floralwhite|forestgreen|fuchsia|gainsboro|ghostwhite|gold|goldenrod|gray|grey|green|greenyellow|'\
'honeydew|hotpink|indianred|indigo|ivory|khaki|lavender|lavenderblush|lawngreen|lemonchiffon|'\
'lightblue|lightcoral|lightcyan|lightgoldenrodyellow|lightgray|lightgreen|lightgrey|lightpink|'\
'lightsalmon|lightseagreen|lightskyblue|lightslategray|lightslategrey|lightsteelblue|lightyellow|'\
'lime|limegreen|linen|magenta|maroon|mediumaquamarine|mediumblue|mediumorchid|mediumpurple|'\
'mediumseagreen|mediumslateblue|mediumspringgreen|mediumturquoise|mediumvioletred|midnightblue|'\
'mintcream|mistyrose|moccasin|navajowhite|navy|oldlace|olive|olivedrab|orange|orangered|orchid|'\
'palegoldenrod|palegreen|paleturquoise|palevioletred|papayawhip|peachpuff|peru|pink|plum|'\
'powderblue|purple|red|rosybrown|royalblue|saddlebrown|salmon|sandybrown|seagreen|seashell|sienna|'\
'silver|skyblue|slateblue|slategray|slategrey|snow|springgreen|steelblue|tan|teal|thistle|tomato|'\
'turquoise|violet|wheat|white|whitesmoke|yellow|yellowgreen'
named='["'"'"'](('"$names"'))["'"'"']'

files=()
for path in "$@"; do
    if [ -d "$path" ]; then
        files+=("${path%/}"/**/*.qml)
    elif [ -f "$path" ]; then
        files+=("$path")
    else
        echo "check-colours: no such file or folder: $path" >&2
        exit 2
    fi
done

found=0
for file in "${files[@]}"; do
    case "$file" in
        */theme/Theme.qml|theme/Theme.qml) continue ;;
        *.qml) ;;
        *) continue ;;
    esac
    hits="$(grep -nE -i -e "$hex" -e "$made" -e "$named" "$file" \
        | grep -vE '^[0-9]+:[[:space:]]*(//|\*|/\*)')"
    if [ -n "$hits" ]; then
        while IFS= read -r line; do
            echo "$file:$line"
        done <<< "$hits"
        found=1
    fi
done

if [ "$found" -ne 0 ]; then
    echo "check-colours: colour literals found; take the colour from a Theme role instead." >&2
    exit 1
fi
exit 0
