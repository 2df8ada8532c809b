/*
 * Reads a screen's ICC profile from a property of the X root window. Each call opens its own
 * connection, looks up the atom for the screen index, fetches the property in one request and
 * copies the bytes out before Xlib's buffer and the connection are released. A step that fails
 * ends the call with no profile.
 */
#include "zo/platform/linux/x11_screen_profile_source.h"

#include <QCryptographicHash>
#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <memory>
#include <utility>

namespace zo {

namespace {

struct display_closer {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

x11_screen_profile_source::x11_screen_profile_source(QByteArray display, std::size_t max_bytes)
    : display_name(std::move(display))
    , max_bytes(max_bytes)
{
}

bool x11_screen_profile_source::qt_runs_on_x11()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
        && QGuiApplication::platformName() == QLatin1String("xcb");
}

QByteArray x11_screen_profile_source::atom_name(int screen_index)
{
    return screen_index == 0 ? QByteArray("_ICC_PROFILE") : "_ICC_PROFILE_" + QByteArray::number(screen_index);
}

std::optional<screen_profile> x11_screen_profile_source::profile(int screen_index)
{
    if (screen_index < 0 || max_bytes == 0)
        return std::nullopt;
    const std::unique_ptr<Display, display_closer> display(
        XOpenDisplay(display_name.isEmpty() ? nullptr : display_name.constData()));
    if (!display)
        return std::nullopt;
    const QByteArray name = atom_name(screen_index);
    // With True the lookup creates nothing: a name that no client has interned yet gives None.
    const Atom atom = XInternAtom(display.get(), name.constData(), True);
    if (atom == None)
        return std::nullopt;

    // The length is counted in 32-bit units; anything left after max_bytes means too large.
    const long length = static_cast<long>((max_bytes + 3) / 4);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), atom, 0, length, False,
                                          XA_CARDINAL, &type, &format, &count, &bytes_after, &data);
    // Xlib allocated the buffer, so XFree must release it; held from here on, it is also freed
    // when the checks below return early.
    const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, &XFree);
    // The length was rounded up to whole units, so bytes_after alone is not enough: with max_bytes
    // 5 the request covers 8 bytes, and a property of 7 leaves nothing behind but fails on count.
    if (status != Success || type != XA_CARDINAL || format != 8 || data == nullptr || count == 0 || bytes_after != 0
        || count > max_bytes || count > static_cast<unsigned long>(INT_MAX))
        return std::nullopt;

    screen_profile found;
    found.bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(count));
    found.name = QString::fromLatin1(name) + QLatin1Char(':')
        + QString::fromLatin1(QCryptographicHash::hash(found.bytes, QCryptographicHash::Md5).toHex());
    return found;
}

} // namespace zo
