// The display's current cursor through XFIXES, on a connection of the test's own.
#include "support/shown_cursor.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace testing_support {

std::string ShownCursorName() {
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    std::string name;
    if (xcb_connection_has_error(conn) == 0) {
        // XFIXES wants the version agreed before other requests, and the cursor's name needs
        // version 2 or later; the answer itself is only freed.
        free(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 4, 0), nullptr));
        auto* reply = xcb_xfixes_get_cursor_image_and_name_reply(
            conn, xcb_xfixes_get_cursor_image_and_name(conn), nullptr);
        if (reply != nullptr) {
            // The reply's name carries no terminating zero, so its length bounds the copy, made
            // before the reply is freed.
            name.assign(
                xcb_xfixes_get_cursor_image_and_name_name(reply),
                static_cast<size_t>(xcb_xfixes_get_cursor_image_and_name_name_length(reply)));
            free(reply);
        }
    }
    // Needed after a failed connect too, which still returns an object.
    xcb_disconnect(conn);
    return name;
}

}  // namespace testing_support
