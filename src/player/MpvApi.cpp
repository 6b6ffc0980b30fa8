// This file resolves the functions, so the call macros are switched off after the header.
#include "MpvApi.h"

#include <QLibrary>
#include <QThreadPool>
#include <mutex>


#undef mpv_create
#undef mpv_initialize
#undef mpv_terminate_destroy
#undef mpv_error_string
#undef mpv_set_option
#undef mpv_set_option_string
#undef mpv_set_property
#undef mpv_set_property_async
#undef mpv_get_property
#undef mpv_free_node_contents
#undef mpv_command
#undef mpv_command_async
#undef mpv_observe_property
#undef mpv_request_log_messages
#undef mpv_set_wakeup_callback
#undef mpv_wait_event
#undef mpv_render_context_create
#undef mpv_render_context_free
#undef mpv_render_context_render
#undef mpv_render_context_update
#undef mpv_render_context_get_info
#undef mpv_render_context_set_update_callback

namespace MpvApi {

namespace {
// Guards the load state below. s_functions is written only during the first load(), under this
// lock, but functions() reads it without locking, so callers need a load() that returned true
// first.
std::mutex s_mutex;
Functions s_functions;
bool s_loaded = false;
// Set before the attempt, so a failure is final for this run: later calls return the same s_error
// without searching for the library again.
bool s_tried = false;
QString s_error;

// F is deduced from the field passed in, so the cast gives the signature declared by mpv's own
// header.
template<typename F>
bool resolve(QLibrary &lib, const char *name, F &target)
{
    target = reinterpret_cast<F>(lib.resolve(name));
    if (!target)
        s_error = QStringLiteral("The playback engine lacks %1").arg(QString::fromLatin1(name));
    return target != nullptr;
}
} // namespace

bool load(QString *error)
{
    // Held for the whole load: a player that calls load() while the background load is running
    // waits here and then gets its result.
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_tried) {
        s_tried = true;
        // The library stays loaded for the whole run.
        auto *lib = new QLibrary();
#ifdef Q_OS_WIN
        // Tried in this order until one loads, so a library of version 2 wins over version 1.
        const QStringList names = {QStringLiteral("libmpv-2"), QStringLiteral("mpv-2"), QStringLiteral("mpv-1")};
        for (const QString &n : names) {
            lib->setFileName(n);
            if (lib->load())
                break;
        }
#else
        // Version 2 is preferred and version 1 is the fallback; on Linux these are libmpv.so.2 and
        // libmpv.so.1.
        lib->setFileNameAndVersion(QStringLiteral("mpv"), 2);
        if (!lib->load()) {
            lib->setFileNameAndVersion(QStringLiteral("mpv"), 1);
            lib->load();
        }
#endif
        if (!lib->isLoaded()) {
            s_error = QStringLiteral("The playback engine library could not be loaded: %1").arg(lib->errorString());
        } else {
            Functions &f = s_functions;
            // The chain stops at the first function that is missing, so s_error names that one.
            // The fields after it stay null, and s_loaded stays false.
            s_loaded = resolve(*lib, "mpv_create", f.create) && resolve(*lib, "mpv_initialize", f.initialize)
                && resolve(*lib, "mpv_terminate_destroy", f.terminate_destroy)
                && resolve(*lib, "mpv_error_string", f.error_string)
                && resolve(*lib, "mpv_set_option", f.set_option)
                && resolve(*lib, "mpv_set_option_string", f.set_option_string)
                && resolve(*lib, "mpv_set_property", f.set_property)
                && resolve(*lib, "mpv_set_property_async", f.set_property_async)
                && resolve(*lib, "mpv_get_property", f.get_property)
                && resolve(*lib, "mpv_free_node_contents", f.free_node_contents)
                && resolve(*lib, "mpv_command", f.command)
                && resolve(*lib, "mpv_command_async", f.command_async)
                && resolve(*lib, "mpv_observe_property", f.observe_property)
                && resolve(*lib, "mpv_request_log_messages", f.request_log_messages)
                && resolve(*lib, "mpv_set_wakeup_callback", f.set_wakeup_callback)
                && resolve(*lib, "mpv_wait_event", f.wait_event)
                && resolve(*lib, "mpv_render_context_create", f.render_context_create)
                && resolve(*lib, "mpv_render_context_free", f.render_context_free)
                && resolve(*lib, "mpv_render_context_render", f.render_context_render)
                && resolve(*lib, "mpv_render_context_update", f.render_context_update)
                && resolve(*lib, "mpv_render_context_get_info", f.render_context_get_info)
                && resolve(*lib, "mpv_render_context_set_update_callback", f.render_context_set_update_callback);
        }
    }
    if (!s_loaded && error)
        *error = s_error;
    return s_loaded;
}

bool isLoaded()
{
    // This waits, too, while a load is in progress on another thread.
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_loaded;
}

void preloadInBackground()
{
    // No error text is asked for here; the reason stays in s_error and reaches the next caller of
    // load().
    QThreadPool::globalInstance()->start([] { load(nullptr); });
}

const Functions &functions()
{
    return s_functions;
}

} // namespace MpvApi
