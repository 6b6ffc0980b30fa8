/*
 * Gives the services their way to the window: notes go to the messenger, and playback opens the
 * player page.
 */
#include "ServiceHooks.h"

#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/notifications/UserNotices.h"
#include "core/services/watching/Playback.h"
#include "player/PlayerEntry.h"

namespace {

class MessengerNotices : public UserNotices
{
public:
    bool windowReady() const override { return Navigator::instance()->isAttached(); }
    void showSnackBar(const QString &text, Tone tone, int durationMs) override
    {
        Messenger::instance()->showSnackBar(text, tone == Tone::Hint ? Messenger::hint() : Messenger::failure(),
                                            durationMs);
    }
};

} // namespace

void connectServicesToWindow()
{
    // Static because install receives only its address, so the object has to outlive this call;
    // repeated calls pass the same one.
    static MessengerNotices notices;
    UserNotices::install(&notices);
    Playback::setEntry(&PlayerEntry::open);
}
