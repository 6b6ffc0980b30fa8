/*
 * Supplies the details page's snack bar colours and forwards icon bars to the shared Messenger; no
 * state is kept here.
 */
#include "DetailsSnackBars.h"

#include "core/navigation/Messenger.h"

namespace DetailsSnackBars {

// The literal reads as 0xAARRGGBB and QColor's QRgb constructor ignores the alpha byte, so B7 1C
// 1C gives red 183, green 28, blue 28.
QColor darkRed() { return QColor(0xFFB71C1C); }
QColor darkGrey() { return QColor(0xFF323232); }
QColor darkGreen() { return QColor(0xFF1B5E20); }

void showWithIcon(const QString &text, const QColor &color, const QString &icon, const QColor &iconColor,
                  int durationMs, const QString &actionLabel, std::function<void()> action, const QColor &actionColor)
{
    Messenger::instance()->showSnackBar(Messenger::SnackBar{.text = text, .color = color, .durationMs = durationMs,
                                                            .actionLabel = actionLabel, .icon = icon,
                                                            .iconColor = iconColor, .actionColor = actionColor},
                                        std::move(action));
}

} // namespace DetailsSnackBars
