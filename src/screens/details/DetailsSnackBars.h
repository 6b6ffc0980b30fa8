#pragma once

#include <QColor>
#include <QString>
#include <functional>

// The snack bars of the details page and its parts: their own dark colours, and a bar with an
// icon before its text.
namespace DetailsSnackBars {

QColor darkRed();
QColor darkGrey();
QColor darkGreen();

// iconColor: the text colour when not set.
void showWithIcon(const QString &text, const QColor &color, const QString &icon, const QColor &iconColor = {},
                  int durationMs = 4000, const QString &actionLabel = {}, std::function<void()> action = {},
                  const QColor &actionColor = {});

} // namespace DetailsSnackBars
