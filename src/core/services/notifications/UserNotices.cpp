/*
 * Keeps a borrowed pointer, null until install() sets it; nothing here deletes it.
 */
#include "UserNotices.h"

namespace {
UserNotices *s_notices = nullptr;
}

UserNotices *UserNotices::instance()
{
    return s_notices;
}

void UserNotices::install(UserNotices *notices)
{
    s_notices = notices;
}
