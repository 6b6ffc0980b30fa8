#pragma once

#include <QString>

// What a service tells the user, without knowing the screens: a short note at the bottom of the
// window, and whether the window is up to show a dialog. The app installs the one implementation
// at start-up (the messenger's snack bars over the root navigator); until then nothing is shown
// and the window counts as not ready.
class UserNotices
{
public:
    enum class Tone { Hint, Failure };

    virtual ~UserNotices() = default;
    // The root window is shown, so a dialog raised now is seen.
    virtual bool windowReady() const = 0;
    virtual void showSnackBar(const QString &text, Tone tone, int durationMs) = 0;

    // The installed implementation, or null.
    static UserNotices *instance();
    static void install(UserNotices *notices);
};
