#pragma once

#include <QString>
#include <QStringList>

// How the program's command line is read. The desktop starts the app with a zorbex: link as an
// argument, and a link is text from outside: a quote in it can split it into several arguments
// that look like options (--config FILE, or Qt's own -platformpluginpath DIR). So options end
// where link text begins:
//  - "--" ends the options; every argument after it is link text (the scheme registrations
//    start the app as `navri -- LINK`);
//  - an argument that starts with "zorbex:" (in any letter case) is a link wherever it stands,
//    and every argument after it is link text too (a link split by an older registration
//    without "--").
// Only the options go to Qt and to the option parser; the links go to the link handling.
struct LaunchArguments
{
    QStringList options; // the program, then the arguments in front of the link text
    QStringList links;   // the link text in order, without the "--"

    // `arguments` as main() receives them: the program first.
    static LaunchArguments split(const QStringList &arguments);
    static bool isLink(const QString &argument);
};
