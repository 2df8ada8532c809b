// Construction of the main window: members, fonts, remote mode, the widget tree with every
// placement, look and connection, then the restore and the first develop.

#include "mainwindow.h"

#include "angle_field.h"
#include "tint_wheel.h"
#include "window_geometry.h"

#include "zo/frame/application_log.h"
#include "zo/image/tint_qimage.h"
#include "zo/photoshop/photoshop_waiting_overlay.h"
#include "zo/photoshop/psapi.h"
#include "zo/views/dark_styles.h"
#include "zo/views/graphics_view.h"
#include "zo/views/histogram.h"
#include "zo/views/scene_image.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_box_scrollable.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_combobox.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/checkbox.h"
#include "zo/widgets/fader.h"
#include "zo/widgets/fonts.h"
#include "zo/widgets/label.h"
#include "zo/widgets/qt_hybrid.h"
#include "zo/widgets/spinbox.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <iostream>
#include <limits>

namespace {

// start_remote_mode listens on this name and also derives from it, through port_from_endpoint, the
// port number that its failure message prints.
const char* const remote_endpoint = "zo.sarnel_film_developer.ipc";

// Has no selector, so Qt applies it to the central widget and to its descendants too, except where
// a descendant's own sheet sets the same property.
const char* const central_sheet =
    "color:rgb(184,196,191);border-color:rgb(99,99,99);font-size:12px;background-color:rgb(47,47,47);";

// The image is sliced 3 pixels in from each side, which matches the border-width of 3px: the
// corners keep their size and the rest stretches with the button. The QToolTip rule is here
// because a tool tip takes the style sheet of the widget it belongs to.
const char* const menu_entry_sheet =
    "QPushButton{font-size:12px;font-weight:bold;color:rgb(146,152,148);border-style:none;border-width:3px;"
    "border-image:url(:/gui/button/blank_normal.png) 3 stretch;}QPushButton::hover{color:#d0d0d0;}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);"
    "color:rgb(228,228,228);font-size:10px;}";

const char* const auto_sheet =
    "QPushButton         {color:#ffffff;background-color:rgb( 81, 81, 81);border-radius:5px;font-size:12px;}"
    "QPushButton::checked{color:#ffffff;background-color:rgb(113,113,113);}"
    "QPushButton::hover  {color:#ffffff;background-color:rgb(133,133,133);}"
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);"
    "color:rgb(228,228,228);font-size:10px;}";

const zo::pixel_argb icon_highlight(0xfff0f0f0u);
const zo::pixel_argb icon_normal(0xff818885u);

// QColor needs no application object, so these constants may be built before main runs.
const QColor window_background(23, 23, 23);
const QColor panel_background(47, 47, 47);

// One coordinate of a placement: pixels plus a factor of the container's width or height.
struct span {
    // The two parts add up: {-90, 1} in a container 1050 pixels wide gives 1050 − 90 = 960, so the
    // child keeps its distance from the right edge when the window is resized. {0, 1} as a width
    // means the container's full width.
    int px;
    float of_size;
};

// Appends the child's placement record to the container, then makes the container its parent.
// anchor: −1 puts the child's right (bottom) edge at x (y), −0.5 its centre.
void place(lfgui::qt_hybrid* container, QWidget* child, span x, span y, span width, span height,
           float anchor_x = 0.0f, float anchor_y = 0.0f)
{
    lfgui::qt_hybrid::child_geometry g;
    g.widget = child;
    g.x = x.px;
    g.x_factor = x.of_size;
    g.y = y.px;
    g.y_factor = y.of_size;
    g.width = width.px;
    g.width_factor = width.of_size;
    g.height = height.px;
    g.height_factor = height.of_size;
    g.anchor_x = anchor_x;
    g.anchor_y = anchor_y;
    // Records stay in the order of the place calls, so children.size() read just before a call is
    // the index of the record that call adds. build_sidebar relies on this.
    container->children.push_back(g);
    // Ownership passes to the container, which deletes the child with itself. Callers may
    // therefore create widgets without a parent and keep no pointer to them.
    child->setParent(container);
}

// The handler captures the container as a bare pointer. That holds because the handler is
// registered with this same container and is not used for another widget. The colour is captured
// by value.
void fill_with(lfgui::qt_hybrid* container, const QColor& colour)
{
    container->add_paint_handler([container, colour](QPainter& p) {
        // Without a pen drawRect fills exactly the widget's rectangle; with one it would add an
        // outline in the pen's colour.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(container->rect());
    });
}

// A 9 × 9 frame image: corners of 3 × 3 unscaled, edges stretched, centre left out.
void draw_nine_slice(QPainter& p, const QImage& image, int w, int h)
{
    // Traced for w = 470: the right corners land at x = 467, and the top and bottom edges fill the
    // 464 pixels from x = 3 between the corners. Both w and h must be above 6, or the edges have
    // no length left.
    p.drawImage(QPoint(0, 0), image, QRect(0, 0, 3, 3));
    p.drawImage(QPoint(w - 3, 0), image, QRect(6, 0, 3, 3));
    p.drawImage(QPoint(0, h - 3), image, QRect(0, 6, 3, 3));
    p.drawImage(QPoint(w - 3, h - 3), image, QRect(6, 6, 3, 3));
    // The source strip is a single pixel thick along the direction of stretching, so the edge has
    // the same cross-section over its whole length. The vertical edges below do the same with one
    // row.
    p.drawImage(QRect(3, 0, w - 6, 3), image, QRect(3, 0, 1, 3));
    p.drawImage(QRect(3, h - 3, w - 6, 3), image, QRect(3, 6, 1, 3));
    p.drawImage(QRect(0, 3, 3, h - 6), image, QRect(0, 3, 3, 1));
    p.drawImage(QRect(w - 3, 3, 3, h - 6), image, QRect(6, 3, 3, 1));
}

// A flat top-bar button without text, its icon tinted and drawn centred in a box icon_width wide.
zo::button_dark_flat* tool_button(int icon_width)
{
    // Comes back without a parent, icon or handler. The caller sets the icon, connects the click
    // and hands ownership to a container through place.
    auto* b = new zo::button_dark_flat();
    b->set_image_set(QStringLiteral("blank"));
    b->scale_icon = true;
    b->icon_width = icon_width;
    return b;
}

zo::button_dark_flat* menu_entry(const QString& text, const QString& sheet, QBoxLayout* layout)
{
    auto* b = new zo::button_dark_flat(text);
    b->set_image_set(QStringLiteral("blank"));
    b->setStyleSheet(sheet);
    layout->addWidget(b);
    return b;
}

// Callers assign value_changed to the finished fader, so building it with its default value cannot
// run a handler of the window. The caption holds a %1 for the shown value.
zo::fader_long_round* sidebar_fader(double min, double max, double default_value, bool logarithmic,
                                    const QString& caption)
{
    auto* f = new zo::fader_long_round(min, max, default_value, logarithmic, caption, 0, 0, 0, 2);
    f->groove_fill_color = QColor(35, 35, 35);
    f->groove_line_color = QColor(100, 100, 100);
    f->caption_color = QColor(144, 144, 144);
    f->value_color = QColor(213, 213, 213);
    return f;
}

} // namespace

// The order of the steps matters. The remote channel opens first but paused, the widget tree is
// built, then geometry and parameters are restored, and a file from the command line is loaded
// last. Then constructing is cleared, the first develop runs, and the held-back commands and acts
// are let go. Work that needs the finished window belongs after constructing = false.
MainWindow::MainWindow(QWidget* parent)
    : zo::main_window(parent),
      image_border(QStringLiteral(":/images/border.png")),
      image_border_topflat(QStringLiteral(":/images/border_topflat.png"))
{
    // Read by every button's constructor: none of the window's buttons carries the padding.
    zo::button_dark::default_padding = false;

    // Registered before setFont, so that the family can be found among the resource fonts; Qt
    // silently takes a substitute for a family it does not know. Both come before the first
    // widget, because the menus measure text while they are built.
    zo::register_resource_fonts();
    QApplication::setFont(QFont(QStringLiteral("FreeSans"), 9));

    // The log is looked up once, here. If there is none at this moment, the shortcuts exist but do
    // nothing, even if a log is created later.
    for (const char* keys : {"Ctrl+Shift+L", "Ctrl+Shift+R"}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        if (zo::application_log* log = zo::application_log::instance())
            connect(shortcut, &QShortcut::activated, log, &zo::application_log::open_log_window);
    }

    setAcceptDrops(true);

    // A command that comes while a job on the scan runs waits for it, in line with what else
    // came meanwhile.
    ipc_server.set_command_runner([this](std::function<void()> run) { when_idle(std::move(run)); });
    // Element 0 is the program itself. The switch counts only as the first argument, the same
    // place where the constructor later looks for a file to load, so one start either enables
    // remote mode or opens a file.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 2 && arguments[1] == QLatin1String("--enable-remote"))
        start_remote_mode();

    // At this smallest size the image panel is still 850 − 470 = 380 pixels wide and 400 − 207 =
    // 193 high, what the sidebar, the top bar and the thumbnail bar leave over.
    setMinimumSize(850, 400);
    resize(1050, 897);
    fit_built_size_to_screen(*this);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons.icns")));

    auto* central = new lfgui::qt_hybrid();
    setCentralWidget(central);
    central->setStyleSheet(QString::fromLatin1(central_sheet));
    fill_with(central, window_background);
    // The order of these four calls is also the stacking order: Qt puts a newly parented widget
    // above its earlier siblings, so the thumbnail bar ends up on top.
    build_top_bar(central);
    build_image_panel(central);
    build_sidebar(central);
    build_thumbnail_bar(central);

    // A quit with the window still open never runs the destructor: no render may outlive the loop.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { stop_thumbnail_renders(); });

    // Calls run_gui_tasks about ten times a second. It is already running during the rest of the
    // constructor, so a wait below that spins the event loop can run tasks while constructing is
    // still set.
    auto* task_timer = new QTimer(this);
    connect(task_timer, &QTimer::timeout, this, &MainWindow::run_gui_tasks);
    task_timer->start(100);

    create_shortcuts();

    // Comes after the default size, so a stored geometry replaces it. Without the key, as on a
    // first start, the default stays.
    if (settings.contains(QStringLiteral("window_geometry")))
        (void)restore_geometry_within_screens(*this, settings.value(QStringLiteral("window_geometry")).toByteArray());

    restore_parameters();

    // A filter on the application object sees the events of the GUI thread's objects before their
    // receivers do, so eventFilter must stay quick and pass on what it does not handle. Installing
    // it here keeps the events of the building phase away from it.
    QCoreApplication::instance()->installEventFilter(this);

    // Made after the central widget and as a child of the window, so it lies above the whole
    // interface. Its fixed size is the window's size of this moment, which is why it follows the
    // restored geometry. Without the hide() it would appear together with the window.
    waiting_overlay = new zo::photoshop_waiting_overlay(true, this);
    waiting_overlay->set_title(tr("Waiting for Photoshop"));
    waiting_overlay->setFixedSize(size());
    waiting_overlay->hide();

    // Only an existing regular file: a folder, a device or "--enable-remote" loads nothing.
    if (arguments.size() >= 2) {
        const QFileInfo first(arguments[1]);
        if (first.exists() && first.isFile())
            load_image(arguments[1]);
    }

    // Hands over to callback_paint_before in build_image_panel, which clears the flag at the first
    // paint. It stays false when no image was loaded, and then no second fit is made.
    fit_after_first_paint = image_area->image_original.is_valid();
    // Must precede update_image and the resume below, so that both the first develop and the
    // remote commands find a window that counts as built.
    constructing = false;
    update_image();

    // Ends the pause with which start_remote_mode opened the channel. It runs on each start, also
    // when remote mode is off.
    ipc_server.resume();

    // What arrived during the constructor's waits runs from the event loop, in order.
    schedule_waiting_acts();
}

// Runs before any widget exists. The command handlers capture just this and reach for widgets when
// they run, which the paused channel puts off until the constructor calls resume.
void MainWindow::start_remote_mode()
{
    qDebug() << "Enabling IPC remote mode";
    // Printed to standard output besides the Qt log. std::endl flushes, so a process that started
    // this one and reads its output through a pipe sees the line at once.
    std::cout << "Enabling IPC remote mode" << std::endl;
    // Qt adds the display name to window titles on platforms where that is customary, so the user
    // can tell this instance from a normal one.
    QGuiApplication::setApplicationDisplayName(QGuiApplication::applicationDisplayName() +
                                               QStringLiteral(" [Remote Mode]"));
    // The commands are registered before listen, so that none can arrive before its name is known.
    ipc_server.register_void_command(QStringLiteral("DoAction"), [this](QVariantMap args) { ipc_do_action(args); });
    ipc_server.register_void_command(QStringLiteral("SetPath"), [this](QVariantMap args) { ipc_set_path(args); });
    ipc_server.register_void_command(QStringLiteral("LoadFiles"), [this](QVariantMap args) { ipc_load_files(args); });
    // Without the channel the window still works; the user must learn why remote control fails.
    const QString endpoint = QString::fromLatin1(remote_endpoint);
    // Paused until the window is built: commands that arrive meanwhile (the constructor's
    // ExifTool wait runs the event loop) queue and run in order afterwards.
    if (!ipc_server.listen(endpoint, true)) {
        qCritical().noquote() << QStringLiteral("%1 could not listen on port %2: %3")
                                     .arg(QString::fromLatin1(Q_FUNC_INFO))
                                     .arg(zo::ipc_v2::port_from_endpoint(endpoint))
                                     .arg(ipc_server.error_string());
    }
}

void MainWindow::build_top_bar(lfgui::qt_hybrid* central)
{
    auto* bar = new lfgui::qt_hybrid();
    place(central, bar, {0, 0}, {0, 0}, {0, 1}, {57, 0});
    // The logo is loaded at the first paint and then kept for the life of the program, so repaints
    // do not decode it again.
    bar->add_paint_handler([](QPainter& p) {
        static const QImage logo(QStringLiteral(":/images/logo_small.png"));
        p.drawImage(QPoint(20, 10), logo);
    });

    // The controls of this bar are placed from its right edge, and the logo from the left. In a
    // bar 1050 pixels wide this button starts at x = 960 and the load menu, the leftmost, at x =
    // 600.
    auto* settings_button = tool_button(20);
    settings_button->set_icon(QStringLiteral(":/images/icon_gear_wheel.png"), -1, -1, icon_highlight, icon_normal);
    settings_button->setToolTip(tr("Shows the settings dialog."));
    connect(settings_button, &QPushButton::clicked, this, [this] { show_settings(); });
    place(bar, settings_button, {-90, 1}, {8, 0}, {39, 0}, {39, 0});

    build_menus(bar);

    button_crop = tool_button(20);
    button_crop->set_icon(QStringLiteral(":/images/icon_selection.png"), -1, -1, icon_highlight, icon_normal);
    button_crop->setFixedSize(32, 32);
    // The handler hangs on clicked, which Qt emits for a mouse click or click() but not for
    // setChecked. Code can therefore set the button's state without running crop_toggled, and in
    // the handler the state is already the new one. The other checkable buttons of the bar follow
    // the same rule.
    button_crop->setCheckable(true);
    button_crop->setToolTip(tr("Activates crop mode which allows you to crop the image.\nHotkey: C"));
    connect(button_crop, &QPushButton::clicked, this, [this] { crop_toggled(); });
    place(bar, button_crop, {-380, 1}, {8, 0}, {36, 0}, {36, 0});

    button_align = tool_button(20);
    button_align->set_icon(QStringLiteral(":/images/icon_angle.png"), -1, -1, icon_highlight, icon_normal);
    button_align->setFixedSize(32, 32);
    button_align->setCheckable(true);
    button_align->setToolTip(
        tr("Allows to align (rotate) the image with a vertical or horizontal element in the image.\nClick on a "
           "starting and an end point.\nHotkey: R\nAbort with Escape or a non-primary mouse button (for example "
           "right click or middle click for a default configured mouse)."));
    connect(button_align, &QPushButton::clicked, this, [this] { align_toggled(); });
    place(bar, button_align, {-350, 1}, {8, 0}, {36, 0}, {36, 0});

    spinbox_angle = new angle_field(angle_field::interface_locale());
    spinbox_angle->setAttribute(Qt::WA_MacShowFocusRect, false);
    spinbox_angle->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinbox_angle->setFocusPolicy(Qt::StrongFocus);
    spinbox_angle->setFixedWidth(50);
    spinbox_angle->setSuffix(QStringLiteral("°"));
    spinbox_angle->setDecimals(2);
    // QDoubleSpinBox limits values to 0 to 99.99 by default, which would clamp a negative or large
    // angle. With the full range of double the field passes every finite value to angle_changed,
    // which has to cope with it.
    spinbox_angle->setRange(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    spinbox_angle->setValue(0.0);
    // valueChanged, unlike clicked, also fires when code calls setValue with a different value, so
    // angle_changed runs then too. QOverload names the double version because Qt 5 also has one
    // that takes a QString.
    connect(spinbox_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { angle_changed(); });
    place(bar, spinbox_angle, {-310, 1}, {5, 0}, {50, 0}, {18, 0});
    // An explicitly hidden widget stays hidden when its window is shown, so this field and the
    // Auto button below appear only after something shows them.
    spinbox_angle->hide();

    button_auto = new zo::button_dark_round(tr("Auto"));
    button_auto->setFixedHeight(20);
    button_auto->sheet_template = QString::fromLatin1(auto_sheet);
    button_auto->apply_stylesheet();
    button_auto->setToolTip(tr("Tries to automatically correct an image rotation."));
    connect(button_auto, &QPushButton::clicked, this, [this] { auto_clicked(); });
    place(bar, button_auto, {-310, 1}, {26, 0}, {50, 0}, {18, 0});
    button_auto->hide();

    button_invert = new zo::button_dark(QString());
    button_invert->set_icon(QStringLiteral(":/images/icon_invert.png"), -1, -1, icon_highlight, icon_normal);
    button_invert->set_image_set(QStringLiteral("blank"));
    button_invert->scale_icon = true;
    button_invert->icon_width = 20;
    button_invert->setCheckable(true);
    connect(button_invert, &QPushButton::clicked, this, [this] { invert_toggled(); });
    place(bar, button_invert, {-190, 1}, {15, 0}, {25, 0}, {25, 0});

    button_hatching = tool_button(20);
    button_hatching->set_icon_keep_colors(QStringLiteral(":/images/icon_hatching_off.png"), -1, -1, icon_highlight,
                                          icon_normal);
    button_hatching->set_checked_icon(QStringLiteral(":/images/icon_hatching_on.png"), -1, -1, icon_highlight,
                                      icon_normal);
    button_hatching->setFixedSize(32, 30);
    button_hatching->setCheckable(true);
    button_hatching->setToolTip(
        tr("Highlights all completely black (0,0,0) and white (255,255,255) pixels with a red hatching\nand when at "
           "least one color channel is 0 or 255 with a red-green-blue hatching.\nHotkey: E"));
    connect(button_hatching, &QPushButton::clicked, this, [this] { hatching_toggled(); });
    place(bar, button_hatching, {-160, 1}, {9, 0}, {36, 0}, {36, 0});

    button_eye = tool_button(23);
    button_eye->set_icon_keep_colors(QStringLiteral(":/images/icon_eye_inactive.png"), -1, -1, icon_highlight,
                                     icon_normal);
    button_eye->set_checked_icon(QStringLiteral(":/images/icon_eye_active.png"), -1, -1, icon_highlight, icon_normal);
    button_eye->setFixedSize(24, 23);
    button_eye->setCheckable(true);
    // Starts checked without a call of eye_toggled, as setChecked does not emit clicked.
    button_eye->setChecked(true);
    button_eye->setToolTip(tr("Toggles between original image and resulting image.\nHotkey: Q"));
    connect(button_eye, &QPushButton::clicked, this, [this] { eye_toggled(); });
    place(bar, button_eye, {-130, 1}, {7, 0}, {38, 0}, {38, 0});

    auto* about_button = tool_button(20);
    about_button->set_icon(QStringLiteral(":/images/info_round.png"), -1, -1, icon_highlight, icon_normal);
    about_button->setToolTip(tr("Shows the about dialog."));
    connect(about_button, &QPushButton::clicked, this, [this] { show_about(); });
    place(bar, about_button, {-50, 1}, {8, 0}, {38, 0}, {38, 0});
}

void MainWindow::build_menus(lfgui::qt_hybrid* bar)
{
    // Fixed to its icon and caption until the bar places it.
    auto make_menu = [this](int popup_height, const QImage& tinted_icon) {
        // The window is a temporary parent: place later moves the menu into the bar.
        auto* menu = new zo::button_combobox(QString(), 300, popup_height, this);
        // Margins and spacing come off the popup height. The load menu's 80 leaves its two entries
        // 80 − 20 − 5 = 55 pixels, the export menu's 160 leaves its four 160 − 20 − 15 = 125.
        // Another entry needs a larger height.
        menu->popup_layout->setContentsMargins(10, 10, 10, 10);
        menu->popup_layout->setSpacing(5);
        QFont font = menu->font();
        font.setPixelSize(18);
        menu->setFont(font);
        // The caption passed above is empty, so its advance is 0 and the width is the icon's plus
        // 15.
        menu->setFixedSize(tinted_icon.width() + QFontMetrics(font).horizontalAdvance(menu->text) + 15, 30);
        return menu;
    };

    load_menu = make_menu(80, QImage(QStringLiteral(":/images/load.png")));
    // The menu leaves its drawing to this callback, which reads the member load_menu when it
    // paints; the member is set by then.
    load_menu->paint = [this](QPainter& p) { paint_load_menu(p); };
    button_load_file = menu_entry(tr("Load file..."), QString::fromLatin1(menu_entry_sheet), load_menu->popup_layout);
    // The other entries take their look from the first one.
    const QString entry_sheet = button_load_file->styleSheet();
    button_get_from_photoshop = menu_entry(tr("Get from Photoshop..."), entry_sheet, load_menu->popup_layout);
    connect(button_load_file, &QPushButton::clicked, this, [this] { open_photos(); });
    connect(button_get_from_photoshop, &QPushButton::clicked, this, [this] { start_load_from_photoshop(); });
    place(bar, load_menu, {-450, 1}, {5, 0}, {40, 0}, {40, 0});

    export_menu = make_menu(160, QImage(QStringLiteral(":/images/icon_export.png")));
    export_menu->paint = [this](QPainter& p) { paint_export_menu(p); };
    button_save_image = menu_entry(tr("Save Image..."), entry_sheet, export_menu->popup_layout);
    button_send_image = menu_entry(tr("Send Image to Photoshop..."), entry_sheet, export_menu->popup_layout);
    button_save_lut = menu_entry(tr("Save LUT..."), entry_sheet, export_menu->popup_layout);
    button_send_lut = menu_entry(tr("Send LUT to Photoshop..."), entry_sheet, export_menu->popup_layout);
    connect(button_save_image, &QPushButton::clicked, this, [this] { save_image(); });
    connect(button_send_image, &QPushButton::clicked, this, [this] { start_send_image_to_photoshop(); });
    connect(button_save_lut, &QPushButton::clicked, this, [this] { export_lut(); });
    connect(button_send_lut, &QPushButton::clicked, this, [this] { start_send_lut_to_photoshop(); });
    place(bar, export_menu, {-410, 1}, {1, 0}, {40, 0}, {42, 0});
}

void MainWindow::build_image_panel(lfgui::qt_hybrid* central)
{
    // In a window of 1050 × 897 the panel is 580 wide and 690 high: 470 goes to the sidebar, and
    // 207 is the top bar's 57 plus the thumbnail bar's 150. Changing one of these sizes means
    // changing the others with it.
    auto* panel = new lfgui::qt_hybrid();
    // Down to the thumbnail bar, as the sidebar: the bar lies above anything reaching under it,
    // which would hide the view's bottom rows and its horizontal scroll bar.
    place(central, panel, {0, 0}, {57, 0}, {-470, 1}, {-207, 1});
    fill_with(panel, Qt::black);

    image_area = new zo::widget_image_area(this, true, false, true);
    place(panel, image_area, {0, 0}, {0, 0}, {0, 1}, {0, 1});
    zo::view_widget* view_widget = image_area->view_widget;
    view_widget->set_background_gray(40.0f);
    zo::graphics_view* view = view_widget->view;
    // The window pans itself, with the mouse and with Space.
    view->setDragMode(QGraphicsView::NoDrag);
    view_widget->setAcceptDrops(true);
    view->setAcceptDrops(true);
    view->callback_drop = [this](QDropEvent* e) { view_drop(e); };
    view->callback_pan = [this](int dx, int dy) { view_pan(dx, dy); };
    // The crop tool acts when the button goes down, the align tool when it comes up.
    view->callback_mouse_press = [this](QMouseEvent* e) { crop_tool_press(e); };
    view->callback_mouse_release = [this](QMouseEvent* e) { align_tool_mouse(e); };
    view->callback_click = [this](QMouseEvent*) { view_clicked(); };
    view->callback_mouse_move = [this](QMouseEvent* e, bool&) { view_mouse_move(e); };
    view->callback_paint_before = [this](QPainter& p) {
        // An image taken in while the window was built was fitted before the panels had their
        // size (they place their children when they first paint): fit it again, once, after
        // this first paint.
        if (fit_after_first_paint) {
            // Cleared before the fit is queued, so further paints do not queue another. The fit
            // itself waits for the event loop, because changing the view's transform in the middle
            // of a paint would not match the painter already set up for it.
            fit_after_first_paint = false;
            QTimer::singleShot(0, this, [this] { fit_view(); });
        }
        check_view_transform(p);
    };
    view->callback_paint_after = [this](QPainter& p) { paint_view_overlay(p); };
    // update_image develops into it; the view paints it over the scene.
    view->overlay_image = &image_area->image_displayed;
    // A direct connection runs image_loaded inside the emit, so it has finished before the code
    // that loaded the image goes on. The signal's string is not used.
    connect(image_area, &zo::widget_image_area::signal_image_load, this, [this](QString) { image_loaded(); },
            Qt::DirectConnection);
    connect(image_area, &zo::widget_image_area::signal_image_save, this, [this] { save_image(); },
            Qt::DirectConnection);
}

void MainWindow::build_sidebar(lfgui::qt_hybrid* central)
{
    // The anchor of −1 puts the right edge at the container's right edge: in a width of 1050 the
    // sidebar starts at 1050 − 470 = 580, just where the image panel ends.
    sidebar_scroll = new QScrollArea();
    place(central, sidebar_scroll, {0, 1}, {57, 0}, {470, 0}, {-207, 1}, -1.0f);
    sidebar_scroll->setStyleSheet(QStringLiteral("border-style:none;background-color:rgb(47,47,47);"));
    sidebar_scroll->setContentsMargins(0, 0, 0, 0);
    // The panel follows the viewport's width but keeps its own fixed height, so the content
    // scrolls vertically and not sideways.
    sidebar_scroll->setWidgetResizable(true);
    sidebar_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebar_scroll->horizontalScrollBar()->setEnabled(false);
    zo::qt::set_dark_scrollbars(sidebar_scroll);

    sidebar_panel = new lfgui::qt_hybrid();
    fill_with(sidebar_panel, panel_background);
    // A plain new widget has a minimum height of 0, so the fixed 630 applies unless the class
    // already asks for more. The sidebar is the window's height less 207, so it begins to scroll
    // when the window is lower than 837.
    if (sidebar_panel->minimumHeight() <= 629)
        sidebar_panel->setFixedHeight(630);
    sidebar_scroll->setWidget(sidebar_panel);

    // The rows are laid out by hand: a histogram at 10 to 80, six faders 50 apart from 90 to 382,
    // the second histogram at 390 to 460, the wheel at 460 to 620. A further row needs a larger
    // height for both the panel and this box.
    auto* box = new lfgui::qt_hybrid();
    // Read before place appends the record, so it is the index of the box's own entry in
    // sidebar_panel->children.
    sidebar_frame_index = static_cast<int>(sidebar_panel->children.size());
    place(sidebar_panel, box, {0, 0}, {0, 0}, {0, 1}, {631, 0});
    box->add_paint_handler([this, box](QPainter& p) { draw_nine_slice(p, image_border_topflat, box->width(), box->height()); });

    input_histogram_widget = new zo::histogram();
    // The members are read at paint time, so after new histogram data the widget needs a repaint
    // and nothing else.
    input_histogram_widget->draw = [this](QPainter& p, QRect frame) {
        paint_histogram(p, frame, input_histogram.red.data(), input_histogram.green.data(),
                        input_histogram.blue.data(), input_histogram.luminance.data(),
                        static_cast<int>(values_area_low), static_cast<int>(values_area_high));
    };
    place(box, input_histogram_widget, {10, 0}, {10, 0}, {453, 0}, {70, 0});

    // QString::arg replaces the %1 alone; the last % of the caption stays as the percent sign.
    // Translations must keep both.
    fader_hi_color = sidebar_fader(0, 400, 100, false, tr("Hi-Color: %1%"));
    fader_hi_color->display_value = &MainWindow::format_clip_percent;
    fader_hi_color->value_changed = [this](float) { values_high_changed(); };
    place(box, fader_hi_color, {20, 0}, {90, 0}, {430, 0}, {42, 0});

    fader_lo_color = sidebar_fader(0, 400, 100, false, tr("Lo-Color: %1%"));
    fader_lo_color->display_value = &MainWindow::format_clip_percent;
    fader_lo_color->value_changed = [this](float) { values_low_changed(); };
    place(box, fader_lo_color, {20, 0}, {140, 0}, {430, 0}, {42, 0});

    fader_vibrance = sidebar_fader(0, 100, 80, false, tr("Vibrance: %1"));
    fader_vibrance->value_changed = [this](float) { values_desaturate_changed(); };
    place(box, fader_vibrance, {20, 0}, {190, 0}, {430, 0}, {42, 0});

    fader_black_point = sidebar_fader(0, 200, 100, false, tr("Black Point: %1"));
    fader_black_point->value_changed = [this](float) { black_point_changed(); };
    place(box, fader_black_point, {20, 0}, {240, 0}, {430, 0}, {42, 0});

    fader_white_point = sidebar_fader(0, 200, 100, false, tr("White Point: %1"));
    fader_white_point->value_changed = [this](float) { white_point_changed(); };
    place(box, fader_white_point, {20, 0}, {290, 0}, {430, 0}, {42, 0});

    // On a logarithmic scale from 1 to 100 the default 10 lies exactly in the middle, as 10 / 1
    // equals 100 / 10, so the fader has equal travel to both sides.
    fader_gamma = sidebar_fader(1, 100, 10, true, tr("Gamma: %1"));
    fader_gamma->display_value = &MainWindow::format_gamma;
    fader_gamma->value_changed = [this](float) { gamma_changed(); };
    place(box, fader_gamma, {20, 0}, {340, 0}, {430, 0}, {42, 0});

    output_histogram_widget = new zo::histogram();
    output_histogram_widget->draw = [this](QPainter& p, QRect frame) {
        // Passes −1 for both bounds, where the input histogram passes its value area.
        paint_histogram(p, frame, output_histogram.red.data(), output_histogram.green.data(),
                        output_histogram.blue.data(), output_histogram.luminance.data(), -1, -1);
    };
    place(box, output_histogram_widget, {10, 0}, {390, 0}, {453, 0}, {70, 0});

    wheel = new tint_wheel();
    // The stored tint is set before the connection is made, so restoring it does not call
    // tint_changed. Missing settings give hue 0, factor 0 and saturation 0.5.
    wheel->set_values(settings.value(QStringLiteral("tint_wheel_hue"), 0.0).toFloat(),
                      settings.value(QStringLiteral("tint_wheel_factor"), 0.0).toFloat(),
                      settings.value(QStringLiteral("tint_wheel_saturation"), 0.5).toFloat());
    connect(wheel, &tint_wheel::changed, this, &MainWindow::tint_changed);
    place(box, wheel, {134, 0}, {460, 0}, {180, 0}, {160, 0});

    checkbox_booster = new zo::checkbox(tr("x2"));
    checkbox_booster->setChecked(false);
    // stateChanged also fires when code changes the box, so the stored state is set before the
    // connection, or booster_toggled would run in the middle of building.
    checkbox_booster->setChecked(settings.value(QStringLiteral("tint_wheel_booster"), false).toBool());
    connect(checkbox_booster, &QCheckBox::stateChanged, this, [this](int) { booster_toggled(); });
    place(box, checkbox_booster, {315, 0}, {527, 0}, {60, 0}, {25, 0});

    auto* company = new zo::label(tr("by Orvanta"));
    // With both anchors at −1 the label's right edge is at x = 450 and its bottom 5 pixels above
    // the box's: in a box 631 high it spans y 611 to 626. Right alignment keeps the end of the
    // text there whatever its length.
    company->setAlignment(Qt::AlignRight);
    place(box, company, {450, 0}, {-5, 1}, {200, 0}, {15, 0}, -1.0f, -1.0f);
}

void MainWindow::build_thumbnail_bar(lfgui::qt_hybrid* central)
{
    // The vertical anchor of −1 sets the bar on the window's bottom edge. At a height of 897 it
    // starts at 747, where the image panel and the sidebar end.
    auto* bar = new lfgui::qt_hybrid();
    place(central, bar, {0, 0}, {0, 1}, {0, 1}, {150, 0}, 0.0f, -1.0f);
    // Fill and frame share one handler so that the frame is drawn over the fill.
    bar->add_paint_handler([this, bar](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(panel_background);
        p.drawRect(bar->rect());
        draw_nine_slice(p, image_border, bar->width(), bar->height());
    });
    // Inset by 5 pixels on each side, which leaves the frame drawn by the bar, 3 pixels wide,
    // uncovered.
    thumbnail_strip = new zo::widget_box_scrollable(true);
    thumbnail_strip->layout_box->setSpacing(4);
    place(bar, thumbnail_strip, {5, 0}, {5, 0}, {-10, 1}, {-10, 1});
}

// The tool keys go through click() on the buttons, so a key does just what the mouse does: it
// flips the checked state, runs the same handler, and has no effect while the button is disabled.
void MainWindow::create_shortcuts()
{
    // Created with the window's context, then made application-wide, in this order.
    const std::pair<const char*, std::function<void()>> keys[] = {
        {"Right", [this] { select_next_image(); }},
        {"Left", [this] { select_previous_image(); }},
        {"Home", [this] { select_first_image(); }},
        {"End", [this] { select_last_image(); }},
        {"Q", [this] { button_eye->click(); }},
        {"E", [this] { button_hatching->click(); }},
        {"C", [this] { button_crop->click(); }},
        {"R", [this] { button_align->click(); }},
        {"Escape", [this] { abort_align(); }},
    };
    // Each key may occur once. If two active shortcuts share a key, Qt reports the press as
    // ambiguous and runs neither handler.
    for (const auto& key : keys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.first)), this);
        // With Qt's default context the keys would work only while this window is the active one.
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, key.second);
    }
}

// Draws the icon scaled into the button, then the caption. The pen chosen for the state colours
// the caption, while the icon shows its state by which of the two images is used.
void MainWindow::paint_menu_button(QPainter& painter, zo::button_combobox* button, const QImage& icon,
                                   const QImage& tinted_icon, int step)
{
    const int w = button->width();
    const int h = button->height();
    const QImage* shown = &tinted_icon;
    if (!button->isEnabled()) {
        // Disabled is tested first, so a disabled button does not light up under the mouse. The
        // opacity applies to the icon and the caption below alike.
        painter.setOpacity(0.5);
        painter.setPen(QColor(146, 152, 148));
    } else if (button->underMouse() || (button->popup && button->popup->isVisible())) {
        // An open popup keeps the button lit after the mouse has moved from it into the popup. The
        // pointer is tested first, as there may be no popup yet.
        painter.setPen(Qt::white);
        shown = &icon;
    } else {
        painter.setPen(QColor(146, 152, 148));
    }
    // A missing icon draws nothing; the caption still shows.
    if (!icon.isNull()) {
        // The product is divided as integers, so the aspect is cut down to a multiple of 1 / step.
        // With step 22 a 32 × 20 icon gives 704 / 20 = 35, and 35 / 22 is about 1.59 instead of
        // 1.6. The null test above also keeps the height from being 0 here.
        const float aspect = static_cast<float>(step * icon.width() / icon.height()) / static_cast<float>(step);
        // The icon fits into the button less 15 pixels each way. In a 40 × 40 button that is 25 ×
        // 25; an aspect of 1.59 exceeds 1, so the width stays 25 and the height becomes 25 / 1.59,
        // cut to 15.
        int box_w = w - 15;
        int box_h = h - 15;
        if (aspect > static_cast<float>(box_w) / static_cast<float>(box_h))
            box_h = static_cast<int>(static_cast<float>(box_w) / aspect);
        else
            box_w = static_cast<int>(aspect * static_cast<float>(box_h));
        painter.drawImage(QRect(5, h / 2 - box_h / 2, box_w, box_h), *shown);
    }

    painter.setFont(button->font());
    // The caption's start depends on the icon's own width, not on the width it is drawn with. Both
    // menus are built with an empty text, for which this draws nothing.
    painter.drawText(QRect(icon.width() / 2 + 10, 0, w - h, h), Qt::AlignLeft | Qt::AlignVCenter, button->text);
}

void MainWindow::paint_load_menu(QPainter& painter)
{
    // Loaded and tinted once, at the first paint, and reused by later ones. The tinted copy is
    // made from icon, so icon must be declared first.
    static const QImage icon(QStringLiteral(":/images/load.png"));
    static const QImage tinted = zo::tint_qimage(icon, QColor(146, 152, 148));
    paint_menu_button(painter, load_menu, icon, tinted, 22);
}

void MainWindow::paint_export_menu(QPainter& painter)
{
    static const QImage icon(QStringLiteral(":/images/icon_export.png"));
    static const QImage tinted = zo::tint_qimage(icon, QColor(146, 152, 148));
    // With 42 steps the icon's aspect is cut to multiples of 1/42, finer than the 1/22 of the load
    // menu.
    paint_menu_button(painter, export_menu, icon, tinted, 42);
}
