#include "platform/widgets/WindowStacking.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// the window's own window types while it is made an ordinary window
constexpr const char* OwnTypesProperty = "KelvraOwnWindowTypes";

xcb_atom_t Atom(xcb_connection_t* Connection, const char* Name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

QByteArray WindowTypes(xcb_connection_t* Connection, xcb_window_t Window, xcb_atom_t TypeAtom) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Window, TypeAtom, XCB_ATOM_ATOM, 0, 32), nullptr);
    QByteArray types;
    if (reply && reply->format == 32)
        types = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return types;
}

}  // namespace

void SetWindowOfProgram(QWidget* Window, bool Value) {
    if (!Window || !Window->isWindow() || !Window->isVisible() || !Window->windowHandle()) return;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto window = static_cast<xcb_window_t>(Window->winId());
    const xcb_atom_t typeAtom = Atom(connection, "_NET_WM_WINDOW_TYPE");
    if (Value) {
        // its own types back (a tool or dialog window)
        const QByteArray types = Window->property(OwnTypesProperty).toByteArray();
        if (typeAtom != XCB_ATOM_NONE && !types.isEmpty())
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, typeAtom, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(types.size() / 4), types.constData());
        Window->setProperty(OwnTypesProperty, QVariant());
        // transient for the root window: the window manager reads it as
        // transient for every window of the client's group (Qt names the
        // group leader in WM_HINTS)
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (!screen) return;
        const xcb_window_t root = screen->root;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                            32, 1, &root);
    } else {
        // a tool or dialog window of a group is kept above the group even
        // without a transient hint: an ordinary window while behind; the
        // window manager reads the type again when the transient hint changes
        const xcb_atom_t normal = Atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL");
        if (typeAtom != XCB_ATOM_NONE && normal != XCB_ATOM_NONE) {
            if (!Window->property(OwnTypesProperty).isValid())
                Window->setProperty(OwnTypesProperty, WindowTypes(connection, window, typeAtom));
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, typeAtom, XCB_ATOM_ATOM, 32, 1, &normal);
        }
        xcb_delete_property(connection, window, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(connection);
}
