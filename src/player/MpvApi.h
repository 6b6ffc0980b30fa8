#pragma once

// The playback engine's C API, loaded on demand.
//
// libmpv brings in a couple of hundred shared libraries (codecs, audio outputs, …). Linking it
// into the program would make every start pay for loading them before the first frame, so the
// library is opened the first time a player needs it (or in the background shortly after
// start), and the few functions the app calls are resolved then. Code that uses mpv includes this
// header instead of <mpv/client.h>; the calls read as plain mpv_… calls.

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QString>

namespace MpvApi {

struct Functions
{
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_set_option) set_option = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property) set_property = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
};

// Opens the library and resolves every function once; thread-safe. False (with a reason) when
// the library or one of its functions is missing.
bool load(QString *error = nullptr);
bool isLoaded();
// Starts loading on a worker thread, so the first player does not wait for it.
void preloadInBackground();

// The resolved functions; only valid after load() returned true.
const Functions &functions();

} // namespace MpvApi

#define mpv_create (MpvApi::functions().create)
#define mpv_initialize (MpvApi::functions().initialize)
#define mpv_terminate_destroy (MpvApi::functions().terminate_destroy)
#define mpv_error_string (MpvApi::functions().error_string)
#define mpv_set_option (MpvApi::functions().set_option)
#define mpv_set_option_string (MpvApi::functions().set_option_string)
#define mpv_set_property (MpvApi::functions().set_property)
#define mpv_set_property_async (MpvApi::functions().set_property_async)
#define mpv_get_property (MpvApi::functions().get_property)
#define mpv_free_node_contents (MpvApi::functions().free_node_contents)
#define mpv_command (MpvApi::functions().command)
#define mpv_command_async (MpvApi::functions().command_async)
#define mpv_observe_property (MpvApi::functions().observe_property)
#define mpv_request_log_messages (MpvApi::functions().request_log_messages)
#define mpv_set_wakeup_callback (MpvApi::functions().set_wakeup_callback)
#define mpv_wait_event (MpvApi::functions().wait_event)
#define mpv_render_context_create (MpvApi::functions().render_context_create)
#define mpv_render_context_free (MpvApi::functions().render_context_free)
#define mpv_render_context_render (MpvApi::functions().render_context_render)
#define mpv_render_context_update (MpvApi::functions().render_context_update)
#define mpv_render_context_get_info (MpvApi::functions().render_context_get_info)
#define mpv_render_context_set_update_callback (MpvApi::functions().render_context_set_update_callback)
