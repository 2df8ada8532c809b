#pragma once

// The bridge to a running Adobe Photoshop: it finds Photoshop's automation object by its ProgID,
// runs ExtendScript in it through the application's DoJavaScript method, and offers the three
// jobs the application needs (open a file as a document, fetch the active layer as a PNG, add a
// colour lookup layer). Everything goes through the COM-style layer of zo/platform, so on a system
// without Photoshop every call fails cleanly.
//
// Failures are logged at critical level ("PSAPI: ..."); callers learn of them only through a
// false, empty or null result. GUI thread only; every call blocks until Photoshop has answered.
//
// Text that goes into a script goes in as the contents of a double-quoted string literal that it
// cannot end: paths through escape_string, raw bytes through escape_bytes.

#include "zo/platform/com_dispatch.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace zo {

class lut_rgba;

class psapi {
public:
    // Initialises COM for the calling thread and tries to connect once; a failure is only logged,
    // and do_javascript tries again later. prog_id: empty for the version-independent
    // "Photoshop.Application", else "Photoshop.Application." and a major version. create: start
    // a Photoshop when none runs (the application passes false).
    psapi(const QString& prog_id, bool create);
    // Releases the application object; uninitialises COM only when the constructor's
    // initialisation succeeded (not when the thread was in another apartment already).
    ~psapi();
    psapi(const psapi&) = delete;
    psapi& operator=(const psapi&) = delete;

    // A new reference to the Photoshop application object, or null after logging why.
    static com::dispatch_object* get_application(QString prog_id, bool create);

    // Runs build_script(body, wrap) in Photoshop and returns its result text: a null QString when
    // Photoshop is not reachable, the call failed or the result is not a string. While
    // unconnected (and create is false) each call first tries to connect again.
    QString do_javascript(const QString& body, bool wrap);

    // "(function(){\n" + body + "\n})()" when wrap; with debug on, the debugger line
    // "$.level=2; debugger;\n" goes before the body and the script is copied to
    // <temp>/psapi-script.jsx.
    QString build_script(const QString& body, bool wrap) const;

    void set_debug(bool on) { debug = on; }
    bool is_connected() const;

    // --- The jobs: each runs its script resource wrapped and succeeds when the result is exactly
    // "undefined". A missing resource fails without contacting Photoshop.

    // Opens the file (path with "/" separators) as a new document.
    [[nodiscard]] bool load_document(const QString& path);

    // Saves the active document's selected layers, or the whole document, as a PNG into a new
    // exchange file and returns its path ("/" separators); empty on failure ("No document" from
    // Photoshop included), and the exchange file is removed again. Unless full_resolution, the
    // longer side is reduced to 2000 pixels.
    [[nodiscard]] QString save_active_layer(bool full_resolution);

    // Adds a colour lookup layer carrying the table to the active document. The table must have
    // 17 points per axis.
    [[nodiscard]] bool apply_lut(const lut_rgba& lut);

    // --- Exchange files with Photoshop: PNGs in a folder of their own under the user's cache
    // location (mode 0700), never in the shared temp folder.

    // The folder, made when missing; empty (and logged) when it cannot be made private.
    static QString exchange_folder();

    // Reserves a new file in the exchange folder, named prefix + "-" + six letters + ".png", by
    // creating it empty and exclusively: a name that exists (a file, or a link of any kind) is
    // never taken. The letters come from qrand(), each (qrand() & 0xFFFF) % 52 as "A".."Z" then
    // "a".."z", six new ones for every name that is taken. Returns the path, or empty.
    static QString reserve_exchange_file(const QString& prefix);

    // --- Script text.

    // Every byte as \x and two lower-case hex digits: the contents of a string literal that
    // ExtendScript's putData turns back into exactly these bytes.
    static QString escape_bytes(const QByteArray& bytes);

    // The contents of a double-quoted string literal that reads back as `text`: backslash and
    // double quote escaped, every character outside printable ASCII (controls, line and paragraph
    // separators, all non-ASCII) as \uXXXX of its UTF-16 units.
    static QString escape_string(const QString& text);

    // --- Installed Photoshop releases, from the registry: display name ("CC 2019", or
    // "Unknown (<subkey>)") to major version ("130"). Empty (and logged) when none can be read.
    static QMap<QString, QString> installed_versions();

    // --- Errors.

    // The error text of an HRESULT: the system's text without its line end, else
    // "IDispatch error #n" for 0x80040201..0x8004FFFF (n = low 16 bits − 0x200, not for low bits
    // 0x200), else "Unknown error 0x" and the HRESULT in upper-case hexadecimal.
    static QString com_error_text(com::hresult hr);
    // Critical "PSAPI: <what> failed: <text> " (the second text slot stays empty).
    static void report_com_error(const QString& what, com::hresult hr);
    // Critical "<what> failed: <system text>", or "<what> failed: Error <code>" without one.
    static void report_win32_error(const QString& what, std::uint32_t code);

    // --- Inspection helpers of the automation interface; the application does not call them.

    // A property read (DISPATCH_PROPERTYGET, no arguments). A raised exception prints its
    // description to standard output; another failure is logged as "get_string_property".
    static com::variant get_property(com::dispatch_object* object, com::dispid id);
    // The property's text with each UTF-16 unit narrowed to its low 8 bits; empty for a null
    // string and any other type.
    static std::string get_string_property(com::dispatch_object* object, com::dispid id);
    // The property's object (a reference for the caller), or null.
    static com::dispatch_object* get_dispatch_property(com::dispatch_object* object, com::dispid id);
    // "BSTR", "int32_t", ... for the low 12 bits ("???" when unknown), then " vector ",
    // " array " and "&" for the flags.
    static QString vartype_name(std::uint16_t type);
    // The pointed-to type's name and "*" for a pointer, else vartype_name.
    static QString typedesc_name(const com::type_desc& desc);
    // Prints the object's functions and variables to standard output (numbers in hexadecimal);
    // nothing when it has no type information.
    static void dump_type_info(com::dispatch_object* object);

    // When true, build_script prepares every script for the ExtendScript debugger. Nothing in
    // the application sets it.
    bool debug = false;

private:
    struct connection {
        com::dispatch_object* application = nullptr;   // one reference owned; null while unconnected
        bool create = false;
        QString prog_id;                                // as given; empty for the default ProgID
    };

    // The script resource up to its first zero byte; a null QString when it cannot be read.
    static QString read_script(const QString& resource);

    std::unique_ptr<connection> link;
    bool com_initialized = false;
};

} // namespace zo
