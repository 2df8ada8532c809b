#pragma once

// The program's "About" window: a logo band, the version, the maker's web-site link, a link to
// the library credits and a notice line with the current year and the source revision. Its size
// is fixed at construction (width 1.2 × its natural width); a caller that appends to
// main_layout fixes it again.

#include <QDialog>
#include <QSize>
#include <QString>

#include <functional>

class QVBoxLayout;

namespace zo {

class dialog_about : public QDialog {
    Q_OBJECT
public:
    // logo_style: sheet of the band behind the logo (object name "logobg"); logo_height: the
    // band's height, px; logo_margin: how much lower than the band the logo is, px.
    dialog_about(QWidget* parent, bool unused, const QString& logo_style, int logo_height, int logo_margin);

    // Where the web-site link leads.
    static const char* const web_address;

    // Size of the logo label for a logo image of this size: the band's height less the margin,
    // with the logo's aspect (very wide logos capped at 999999 px). An empty logo or a margin
    // that leaves no height gives no width.
    static QSize logo_label_size(QSize logo, int logo_height, int logo_margin);

    // The credits dialog with Qt and, per flag, the ExifTool entry and the FreeImage and Little
    // CMS entries; it is deleted when it closes.
    void default_3rdparty_libs(bool exiftool, bool freeimage);

    // Centred over parent when that rectangle lies within the primary screen, application-modal.
    int exec_centered(QWidget* parent);

    QVBoxLayout* main_layout;
    // Run by the libraries link with this dialog; empty: the link does nothing.
    std::function<void(QWidget*)> libraries_handler;
};

} // namespace zo
