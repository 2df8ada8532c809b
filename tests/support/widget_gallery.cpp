/*
 * Builds the gallery pages by name. make_gallery_page picks a builder; the ones defined here start
 * from dark_root(), fill panels with sample controls and hang them at fixed pixel rectangles with
 * place(). Widgets are handed up through parents and layouts, so deleting the returned root takes
 * them along. The Load menu and the flat Photoshop selector open their popups from one-second
 * timers, so they need a running event loop, and the timer's context object drops the call if the
 * page goes first.
 */
#include "support/widget_gallery.h"

#include "fakes/fake_registry_source.h"
#include "zo/frame/dialog_3rd_part_lib_info.h"
#include "zo/frame/dialog_about.h"
#include "zo/photoshop/photoshop_version_selector.h"
#include "zo/photoshop/photoshop_waiting_overlay.h"
#include "zo/views/histogram.h"
#include "zo/widgets/button.h"
#include "zo/widgets/button_combobox.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/checkbox.h"
#include "zo/widgets/combobox.h"
#include "zo/widgets/fader.h"
#include "zo/widgets/input_dialog.h"
#include "zo/widgets/label.h"
#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"
#include "zo/widgets/lineedit.h"
#include "zo/widgets/message_box.h"
#include "zo/widgets/qt_hybrid.h"
#include "zo/widgets/radio.h"
#include "zo/widgets/spinbox.h"
#include "zo/widgets/textedit.h"
#include "zo/widgets/turnova_hotspot.h"
#include "zo/widgets/widget_fold.h"

#include <QInputDialog>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zo_test {

// widget_gallery_views.cpp
QWidget* views_gallery_page();
// widget_gallery_image_area.cpp
QWidget* image_area_gallery_page();

namespace {

namespace prop = zo::qt::prop;

// The main window's central container: text and frame colours cascade to every child.
lfgui::qt_hybrid* dark_root()
{
    auto* root = new lfgui::qt_hybrid;
    root->setStyleSheet("color:rgb(184,196,191);border-color:rgb(99,99,99);font-size:12px;background-color:rgb(47,47,47);");
    // The page itself is filled with a darker grey, 23, than the 47 the style sheet gives as
    // background, so panels that paint the inherited colour stand out from it.
    root->add_paint_handler([root](QPainter& p) { p.fillRect(root->rect(), QColor(23, 23, 23)); });
    return root;
}

// Hangs a child at a fixed pixel rectangle inside box. Two steps belong together: setParent makes
// the child part of the box and gives it an owner, and the pushed record holds the rectangle for
// it. The factor and anchor fields keep their defaults, so a child that should follow the box's
// size needs its own record, as in base_page().
void place(lfgui::qt_hybrid* box, QWidget* child, int x, int y, int w, int h)
{
    child->setParent(box);
    lfgui::qt_hybrid::child_geometry g;
    g.widget = child;
    g.x = x;
    g.y = y;
    g.width = w;
    g.height = h;
    box->children.push_back(g);
}

// One row of the control grid: a caption in the first column, the control in the second.
void add_row(zo::qt::layout* grid, const QString& caption, QWidget* control, int height = 26)
{
    // Only the caption cell sets the row height, 6 more than the control's own: the default 26
    // makes a 32 pixel row, and the text edit's 60 makes 66.
    zo::qt::cell left(new QLabel(caption));
    left.apply_properties(prop::row_height(height + 6), prop::margin(3, 0, 3, 0));
    grid->add(left);
    zo::qt::cell right(control);
    right.apply_properties(prop::height(height));
    grid->add(right);
}

// Draws a 28 x 14 switch: a pill with a dark knob. The half-pixel inset leaves a body 27 x 13, and
// the 6.5 radius is half its height, so both ends are full half circles. The knob spans y 2 to 12
// and so sits in the middle of the height.
QImage solid_strip()
{
    QImage image(28, 14, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(198, 213, 210));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, 27, 13), 6.5, 6.5);
    p.setBrush(QColor(36, 36, 36));
    p.drawEllipse(QRectF(15, 2, 10, 10));
    return image;
}

// Shows the basic input controls one per row, with disabled and recoloured variants next to the
// plain ones so that the states can be compared. The grid takes cells in reading order over two
// columns, which is why add_row() has to add the caption before the control.
QWidget* controls_panel()
{
    auto* panel = new QWidget;
    auto* grid = new zo::qt::layout(2, false);

    auto* booster = new zo::checkbox("x2");
    booster->setChecked(true);
    add_row(grid, "checkbox", booster);
    add_row(grid, "checkbox, unchecked", new zo::checkbox("Booster"));
    auto* disabled = new zo::checkbox("disabled");
    disabled->setChecked(true);
    disabled->setEnabled(false);
    add_row(grid, "checkbox, disabled", disabled);
    auto* coloured = new zo::checkbox("coloured indicator");
    coloured->set_style(4, QColor(200, 90, 40), QString(), QString(), QColor(198, 213, 210));
    coloured->setChecked(true);
    add_row(grid, "checkbox, colour", coloured);
    auto* flat = new zo::checkbox_flat("   flat");
    // One picture serves all three states, so this sample looks the same whether it is checked,
    // unchecked or disabled.
    flat->image_checked = flat->image_unchecked = flat->image_disabled = solid_strip();
    add_row(grid, "checkbox_flat", flat);

    auto* combo = new zo::combobox;
    combo->addItems({"English", "Deutsch", "Français", "Italiano", "Español"});
    add_row(grid, "combobox", combo);
    auto* combo_flat = new zo::combobox_flat;
    combo_flat->addItems({"Photoshop 2024", "Photoshop 2023"});
    add_row(grid, "combobox_flat", combo_flat);
    auto* combo_edit = new zo::combobox_lineedit;
    combo_edit->setText("12.5 %");
    add_row(grid, "combobox_lineedit", combo_edit);

    add_row(grid, "lineedit", new zo::lineedit("Sarnel Zoze Dazaruvor"));
    auto* edit_off = new zo::lineedit("disabled text");
    edit_off->setEnabled(false);
    add_row(grid, "lineedit, disabled", edit_off);
    auto* angle = new zo::spinbox_double;
    angle->setRange(-45, 45);
    angle->setValue(-1.25);
    add_row(grid, "spinbox_double", angle);
    auto* angle_off = new zo::spinbox_double;
    angle_off->setValue(3.5);
    angle_off->setEnabled(false);
    add_row(grid, "spinbox_double, disabled", angle_off);

    add_row(grid, "clickable_label",
            new zo::clickable_label("<span style=\"color:#728a84; text-decoration:underline;\">Changelog</span>"));
    auto* hooked = new zo::label("this text is not drawn");
    // The hook lives in the label whose pointer it captures, so the pointer lasts as long as the
    // hook. Sizes are read at paint time, not here, because the layout has not given the label its
    // final width yet.
    hooked->on_paint = [hooked](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(198, 213, 210), 2));
        p.drawLine(0, hooked->height() / 2, hooked->width() - 1, hooked->height() / 2);
        p.setBrush(QColor(127, 127, 127));
        p.drawEllipse(QPoint(hooked->width() / 3, hooked->height() / 2), 8, 8);
    };
    add_row(grid, "label with paint hook", hooked);
    add_row(grid, "radio", new zo::radio("radio button"));
    auto* text = new zo::textedit;
    text->setPlainText("A text edit with the window's cascaded colours.\nSecond line.");
    add_row(grid, "textedit", text, 60);

    // Added directly and not through add_row(), since one cell fills the whole row and a caption
    // would push the grid out of step.
    zo::qt::cell wide(new QLabel("a cell spanning both columns, centred, 300 px"));
    wide.apply_properties(prop::column_span(2), prop::row_height(30), prop::width(300));
    grid->add(wide);

    // The caption column gets 170 pixels. The other two-column grids use the same pair of values
    // and their panels also start at x 20, so the controls line up from page to page.
    grid->column_widths = {170, 0};
    panel->setLayout(grid);
    return panel;
}

// The embedded widget images, enlarged where they are tiny.
QWidget* resources_panel()
{
    // All of the panel is drawn by one paint hook with fixed coordinates, and the images are
    // loaded again on each paint. Each block below resets x, so blocks can be changed alone as
    // long as their heights still fit above the next caption.
    auto* view = new zo::label;
    view->on_paint = [](QPainter& p) {
        p.setPen(QColor(184, 196, 191));
        int x = 0;
        // Six tiles in one row, 36 pixels wide with a step of 44: x runs 0, 44, 88 up to 220, with
        // the normal and pressed image of a set side by side.
        for (const char* set : {"dark", "header", "blank"}) {
            for (const char* state : {"normal", "pressed"}) {
                const QImage nine(QString(":/gui/button/%1_%2.png").arg(set, state));
                p.drawImage(QRect(x, 18, 36, 36), nine);
                x += 44;
            }
        }
        p.drawText(0, 12, "button nine-patches ×4: dark, header, blank");
        x = 0;
        // Four indicators at x 0, 40, 80 and 120. The last one ends at 152, short of the combobox
        // arrow at 170.
        for (const char* name : {"unchecked", "checked", "disabled_unchecked", "disabled_checked"}) {
            p.drawImage(QRect(x, 78, 32, 32), QImage(QString(":/gui/checkbox/%1.png").arg(name)));
            x += 40;
        }
        p.drawText(0, 72, "check box indicators ×2");
        p.drawImage(QPoint(170, 78), QImage(":/gui/combobox/arrow.png"));
        // The knob appears twice, fitted into 19 x 19 pixels here and at its own size on the next
        // line.
        p.drawImage(QRect(210, 78, 19, 19), QImage(":/gui/fader/slider_knob.png"));
        p.drawImage(QPoint(240, 78), QImage(":/gui/fader/slider_knob.png"));

        p.drawText(0, 134, "vertical fader frames 0, 60, 120");
        x = 0;
        for (const char* strip : {"fader_normal_center_mark_vertical", "fader_normal_no_center_mark_vertical"}) {
            const QImage frames(QString(":/gui/fader/%1.png").arg(strip));
            // The strip holds its frames side by side, 40 pixels apart. Frame 60 starts at 60 * 40
            // = 2400, and the cut begins 9 pixels in, at 2409, and takes 22 x 230 pixels. The
            // target has the same size, so nothing is scaled.
            for (int i : {0, 60, 120}) {
                p.drawImage(QRect(x, 140, 22, 230), frames, QRect(i * 40 + 9, 10, 22, 230));
                x += 34;
            }
            // A wider gap between the two strips: the first leaves x at 102, so the second starts
            // at 122 and its last frame ends at 212, before the background sample at 250.
            x += 20;
        }
        p.drawText(250, 134, "view background");
        // An image brush tiles the picture over the rectangle, which shows whether its edges join
        // up.
        p.fillRect(QRect(250, 140, 160, 100), QBrush(QImage(":/gui/graphics_view/background.png")));

        p.drawText(0, 392, "logo and about band");
        p.fillRect(QRect(0, 400, 458, 97), QBrush(QImage(":/images/Head.png")));
        // The width follows from the height to keep a 458 to 140 shape: 458 * 87 / 140 is 284.6,
        // cut to 284. Starting 10 pixels down, the logo ends at 497, level with the bottom of the
        // 97 pixel band. The next line draws it unscaled below.
        p.drawImage(QRect(0, 400 + 10, int(458 * 87 / 140.0), 87), QImage(":/images/logo.png"));
        p.drawImage(QPoint(0, 505), QImage(":/images/logo.png"));
    };
    return view;
}

// The two panels stand side by side: the left one ends at 580, the right one runs from 620 to
// 1090, inside the 1120 pixel window the gallery program opens. The label at the end tests the
// relative placement that place() does not offer.
QWidget* base_page()
{
    lfgui::qt_hybrid* root = dark_root();
    place(root, controls_panel(), 20, 20, 560, 720);
    place(root, resources_panel(), 620, 20, 470, 650);

    auto* centred = new QLabel("lfgui::qt_hybrid: centred at the bottom, any size");
    lfgui::qt_hybrid::child_geometry g;
    g.widget = centred;
    centred->setParent(root);
    // The factors choose the middle of the bottom edge, and the negative anchors pull the label
    // back by half its width and its full height. On an 1120 x 800 page that gives x = 560 - 180 =
    // 380 and y = 800 - 10 - 20 = 770.
    g.x_factor = 0.5f;
    g.y_factor = 1.0f;
    g.y = -10;
    g.width = 360;
    g.height = 20;
    g.anchor_x = -0.5f;
    g.anchor_y = -1.0f;
    root->children.push_back(g);
    centred->setAlignment(Qt::AlignCenter);
    return root;
}


// ---- buttons, faders, histograms

// White icons on transparent, written once per process: the buttons load icons from files.
QString gallery_icon(const QString& name)
{
    // Static, so the icon files stay on disk for as long as the process may load them and go away
    // at exit.
    static QTemporaryDir dir;
    const QString path = dir.filePath(name + ".png");
    // The file name is the cache key. A second request for "gear" returns the path of the first
    // drawing, so one name must stand for one picture.
    if (QFile::exists(path))
        return path;
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    if (name == "gear") {
        p.drawEllipse(QPointF(20, 20), 9, 9);
        // Eight teeth, 45 degrees apart, run from radius 11 to 16 around the centre at 20, 20. The
        // first goes from (31, 20) to (36, 20), leaving a small gap to the ring of radius 9.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(20 + 11 * std::cos(a), 20 + 11 * std::sin(a)), QPointF(20 + 16 * std::cos(a), 20 + 16 * std::sin(a)));
        }
    } else if (name == "eye") {
        p.drawEllipse(QRectF(3, 11, 34, 18));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(20, 20), 5, 5);
    } else if (name == "crop") {
        // Two open corners that overlap: one turns at the lower left, the other at the upper
        // right, and the square between them is the crop area.
        p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(10, 30), QPointF(37, 30)}));
        p.drawPolyline(QPolygonF({QPointF(3, 10), QPointF(30, 10), QPointF(30, 37)}));
    } else {   // two colours, for the keep-colours mode
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(129, 136, 133));
        p.drawEllipse(QRectF(4, 4, 32, 32));
        p.setBrush(QColor(200, 60, 40));
        p.drawEllipse(QRectF(14, 14, 12, 12));
    }
    // The painter is closed first, so the drawing is finished and the image no longer in use when
    // it is written out.
    p.end();
    image.save(path);
    return path;
}

const zo::pixel_argb icon_highlight(0xfff0f0f0u);
// Read as alpha, red, green and blue, this is the same grey, 129 136 133, as the outer disc of the
// "dot" icon.
const zo::pixel_argb icon_normal(0xff818885u);

// Gives a button the settings the icon samples share and returns the same pointer, so the call can
// sit inside place(). The return type is the base class, so whatever belongs to a derived button
// has to be set before the button is passed in.
zo::button_dark* icon_button(zo::button_dark* b, const QString& icon, int icon_width)
{
    b->set_image_set("blank");
    b->scale_icon = true;
    b->icon_width = icon_width;
    b->set_icon(gallery_icon(icon), -1, -1, icon_highlight, icon_normal);
    return b;
}

// Collects the button classes in their plain, checked, coloured and disabled forms. The root
// argument is needed only for the Load menu at the end, which takes it as its last constructor
// argument; the other widgets get their parents from place() or the grid.
QWidget* buttons_panel(lfgui::qt_hybrid* root)
{
    auto* panel = new QWidget;
    auto* grid = new zo::qt::layout(2, false);

    // The top bar as the window builds it: flat icon buttons on the darkest grey.
    auto* bar = new lfgui::qt_hybrid;
    bar->add_paint_handler([bar](QPainter& p) { p.fillRect(bar->rect(), QColor(23, 23, 23)); });
    place(bar, icon_button(new zo::button_dark_flat, "gear", 20), 0, 0, 36, 36);
    place(bar, icon_button(new zo::button_dark_flat, "crop", 20), 40, 0, 36, 36);
    auto* eye = icon_button(new zo::button_dark_flat, "eye", 23);
    // Checkable has to come first, because a Qt button that is not checkable ignores setChecked.
    // The same order is kept for the other checked samples.
    eye->setCheckable(true);
    eye->setChecked(true);
    place(bar, eye, 80, 0, 38, 38);
    auto* framed = icon_button(new zo::button_dark, "crop", 20);
    framed->setCheckable(true);
    framed->setChecked(true);
    framed->set_border_flags(true, true, false, true);
    place(bar, framed, 124, 0, 36, 36);
    auto* off = icon_button(new zo::button_dark_flat, "gear", 20);
    off->setEnabled(false);
    place(bar, off, 166, 0, 36, 36);
    // This button and keep_lit get the same two-coloured icon and the same colours, and differ
    // only in being checked, so the pair shows what that state changes.
    auto* keep = new zo::button_dark_flat;
    keep->set_image_set("blank");
    keep->set_icon_keep_colors(gallery_icon("dot"), -1, -1, zo::pixel_argb(0xffa0a8a4u), icon_normal);
    place(bar, keep, 208, 0, 36, 36);
    auto* keep_lit = new zo::button_dark_flat;
    keep_lit->set_image_set("blank");
    keep_lit->set_icon_keep_colors(gallery_icon("dot"), -1, -1, zo::pixel_argb(0xffa0a8a4u), icon_normal);
    keep_lit->setCheckable(true);
    keep_lit->setChecked(true);
    place(bar, keep_lit, 250, 0, 36, 36);
    add_row(grid, "icon buttons", bar, 40);

    add_row(grid, "button_dark", new zo::button_dark("Save Image..."));
    auto* checked = new zo::button_dark("checked");
    checked->setCheckable(true);
    checked->setChecked(true);
    add_row(grid, "button_dark, checked", checked);
    auto* coloured = new zo::button_dark("text colour, padding 20");
    coloured->set_text_color(zo::pixel_argb(0xffd2a050u));
    coloured->set_padding(20);
    coloured->set_text_align("left");
    add_row(grid, "button_dark, colour", coloured);
    auto* disabled = new zo::button_dark("disabled");
    disabled->setEnabled(false);
    add_row(grid, "button_dark, disabled", disabled);
    auto* flat = new zo::button_dark_flat("Send Image to Photoshop...");
    flat->set_image_set("blank");
    add_row(grid, "button_dark_flat", flat);
    auto* round = new zo::button_dark_round("Auto");
    // The fixed size matches the 18 pixel control height given to add_row() below, which makes
    // this row 24 pixels high.
    round->setFixedSize(50, 18);
    add_row(grid, "button_dark_round", round, 18);

    auto* framed_click = new zo::button(nullptr, QRect(0, 0, 120, 22));
    framed_click->setText("click: frame for 200 ms");
    add_row(grid, "button (highlight frame)", framed_click);
    add_row(grid, "button_html", new zo::button_html("<span style=\"color:#c6d5d2\">rich <b>text</b></span>"));
    auto* toggles = new lfgui::qt_hybrid;
    // The toggles share one list through the shared pointer, so the first button also sees those
    // added after it. The list holds plain pointers and owns no button; the buttons belong to the
    // toggles box.
    auto group = std::make_shared<std::vector<zo::button_toggle*>>();
    for (int i = 0; i < 3; ++i) {
        auto* t = new zo::button_toggle(QString("toggle %1").arg(i + 1));
        t->setStyleSheet("QPushButton{color:rgb(198,213,210);background-color:rgb(36,36,36);border:none;}");
        t->setCheckable(true);
        t->keep_one_checked = true;
        t->frame_follows_checked = true;
        t->group = group;
        group->push_back(t);
        // The signal passes the new checked state to the check, so the group is settled after a
        // click. Once the list is full, the second toggle's check is called by hand with true,
        // since no click has happened yet.
        QObject::connect(t, &QAbstractButton::clicked, t, &zo::button_toggle::group_integrity_check);
        place(toggles, t, i * 90, 0, 84, 26);
    }
    (*group)[1]->group_integrity_check(true);
    add_row(grid, "button_toggle group", toggles);

    // The Load menu: a hook-painted combobox whose panel of flat entries is open.
    auto* menu = new zo::button_combobox("Load", 300, 80, root);
    // The text and the rectangle are read from the menu when it paints, so a later change of
    // either shows at the next repaint.
    menu->paint = [menu](QPainter& p) {
        p.setPen(QColor(198, 213, 210));
        QFont f = p.font();
        f.setPixelSize(18);
        p.setFont(f);
        p.drawText(menu->rect(), Qt::AlignLeft | Qt::AlignVCenter, menu->text);
    };
    menu->popup_layout->setSpacing(5);
    for (const char* entry : {"Load file...", "Get from Photoshop..."}) {
        auto* b = new zo::button_dark_flat(entry);
        b->set_image_set("blank");
        menu->popup_layout->addWidget(b);
    }
    add_row(grid, "button_combobox", menu, 30);
    // Opened once the page is shown and laid out, so the panel lands under the button.
    QTimer::singleShot(1000, menu, [menu] { menu->showPopup(); });

    grid->column_widths = {170, 0};
    panel->setLayout(grid);
    return panel;
}

// Rebuilds a sidebar as one column of fixed rectangles: a histogram, six faders, a second
// histogram, and below them fader variants. The positions depend on one another, so a change in
// height means moving what follows.
QWidget* sidebar_panel()
{
    auto* side = new lfgui::qt_hybrid;
    side->add_paint_handler([side](QPainter& p) { p.fillRect(side->rect(), QColor(47, 47, 47)); });

    // Captures nothing, so both histograms can use the same function; it works only from the frame
    // it is given.
    auto curves = [](QPainter& p, QRect frame) {
        const QColor colours[] = {QColor(220, 60, 60, 200), QColor(60, 200, 60, 200), QColor(70, 110, 230, 200),
                                  QColor(200, 200, 200, 200)};
        for (int c = 0; c < 4; ++c) {
            QPolygonF line;
            for (int x = 0; x <= frame.width(); x += 2) {
                const double t = double(x) / frame.width();
                // A bell curve whose centre moves right by 0.12 for each colour: 0.3, 0.42, 0.54
                // and 0.66 of the width. At the centre the bump is 1 and the line rises by the
                // frame height less 4, so the peak stays inside; 0.14 away it has dropped to about
                // 0.37.
                const double bump = std::exp(-std::pow((t - 0.3 - 0.12 * c) / 0.14, 2));
                line << QPointF(frame.left() + x, frame.bottom() - bump * (frame.height() - 4));
            }
            p.setPen(colours[c]);
            p.drawPolyline(line);
        }
    };
    auto* input = new zo::histogram;
    input->draw = curves;
    place(side, input, 10, 10, 453, 70);

    struct fader_settings {
        const char* caption;
        double min, max, def;
        bool log;
        float value;
    };
    // The %1 in a caption marks the place of the value. Lo-Color and Vibrance stand at their
    // default and the others away from it, so both cases can be seen. Gamma is the one logarithmic
    // fader, and also the one that passes 1 as the last constructor argument.
    const fader_settings faders[] = {
        {"Hi-Color: %1", 0, 400, 100, false, 160},    {"Lo-Color: %1", 0, 400, 100, false, 100},
        {"Vibrance: %1", 0, 200, 80, false, 80},      {"Black Point: %1", 0, 255, 100, false, 12},
        {"White Point: %1", 0, 255, 100, false, 240}, {"Gamma: %1", 1, 100, 10, true, 14.5f},
    };
    // Six faders 50 pixels apart start at 90, 140 and so on to 340. The last ends at 382, just
    // above the second histogram, which is fixed at 390 and does not follow y, so a seventh entry
    // would run into it.
    int y = 90;
    for (const fader_settings& s : faders) {
        auto* f = new zo::fader_long_round(s.min, s.max, s.def, s.log, s.caption, 0, 0, 0, s.log ? 1 : 0);
        f->set_value(s.value, false);
        f->setFixedSize(430, 42);
        place(side, f, 20, y, 430, 42);
        y += 50;
    }
    auto* output = new zo::histogram;
    output->draw = curves;
    place(side, output, 10, 390, 453, 70);

    auto* split = new zo::fader_long_round(0, 100, 50, false, "Value colour differs: %1");
    split->value_color = QColor(240, 180, 90);
    split->set_value(73, false);
    place(side, split, 20, 470, 258, 44);
    auto* plain = new zo::fader_long_round(0, 100, 50, false, QString());
    plain->setEnabled(false);
    place(side, plain, 20, 520, 258, 24);
    place(side, new zo::fader_normal_vertical_texts(0, 100, 50, false, true, "+", "-"), 300, 470, 22, 270);
    place(side, new zo::fader_normal_vertical(0, 100, 20, false, false), 340, 490, 22, 230);
    return side;
}

// The root has to exist before the panels, because buttons_panel() passes it on to its menu.
QWidget* buttons_faders_page()
{
    lfgui::qt_hybrid* root = dark_root();
    place(root, buttons_panel(root), 20, 20, 560, 720);
    place(root, sidebar_panel(), 620, 20, 470, 760);
    return root;
}


// A fold panel with a few controls, in a row of the given height.
zo::qt::widget_fold* fold_panel(zo::qt::layout* grid, const QString& caption, int row_height)
{
    // The check boxes go into the layout the panel brings with it, while the panel itself goes
    // into the caller's grid. It is returned so that the caller can still fold it.
    auto* panel = new zo::qt::widget_fold(caption, nullptr, 0.0, 26);
    auto* content = panel->content_layout;
    for (const char* text : {"Booster", "Keep folder"}) {
        zo::qt::cell c(new zo::checkbox(text));
        c.apply_properties(prop::row_height(26), prop::margin(2, 0, 2, 8));
        content->add(c);
    }
    zo::qt::cell c(panel);
    c.apply_properties(prop::row_height(row_height), prop::margin(0, 0, 6, 0));
    grid->add(c);
    return panel;
}

// Here the layout receives its panel in the constructor, so no setLayout call follows as it does
// for the two-column grids.
QWidget* folds_and_hotspots()
{
    auto* panel = new QWidget;
    auto* grid = new zo::qt::layout(panel, 1, false);
    fold_panel(grid, "fold panel, open", 110);
    // Has the same row height as the open panel above, so any difference in height between the two
    // comes from the folding.
    zo::qt::widget_fold* closed = fold_panel(grid, "fold panel, folded", 110);
    closed->toggle();   // outside a pass: jumps to the header height

    auto* spots = new QWidget;
    // Four spots numbered 1 to 4, at x 10, 50, 90 and 130, with number 2 highlighted. They have a
    // parent but no layout, so their rectangles are set by hand; they end at y 35, inside the 40
    // pixel row.
    for (int i = 0; i < 4; ++i) {
        auto* spot = new turnova_hotspot(spots);
        spot->number = i + 1;
        spot->highlighted = i == 1;
        spot->setGeometry(10 + i * 40, 5, 30, 30);
    }
    zo::qt::cell c(spots);
    c.apply_properties(prop::row_height(40));
    grid->add(c);
    return panel;
}

// Dialogs shown as plain children, so one screenshot holds them all.
template <class Dialog>
Dialog* embedded(Dialog* dialog)
{
    // A widget with the dialog flag is a window of its own even when it has a parent. Qt::Widget
    // removes that, and returning the same type lets the caller go on with the dialog's own
    // methods.
    dialog->setWindowFlags(Qt::Widget);
    return dialog;
}

QWidget* message_box_sample()
{
    auto* box = embedded(new zo::message_box(QMessageBox::Critical, "Saving failed",
                                             "The image could not be written.\nTry another folder?",
                                             QMessageBox::NoButton, nullptr));
    // The box is built with no buttons and gets all three here. The texts are set afterwards, when
    // there are buttons to rename; only the words change, and the buttons keep their Yes, No and
    // Cancel codes.
    box->set_buttons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    box->setButtonText(QMessageBox::Yes, "Choose folder");
    box->setButtonText(QMessageBox::No, "Discard");
    box->setButtonText(QMessageBox::Cancel, "Back");
    return box;
}

QWidget* input_dialog_sample()
{
    auto* dialog = embedded(new QInputDialog);
    zo::input_dialog::apply_style(dialog);
    dialog->setLabelText("JPEG quality");
    dialog->setIntRange(1, 100);
    // Setting an integer also switches QInputDialog to integer input, so a spin box stands in
    // place of the text field. The range comes first so that the value is held to 1 to 100.
    dialog->setIntValue(95);
    return dialog;
}

QWidget* overlay_sample()
{
    auto* window = new QWidget;
    window->setStyleSheet("background-color:rgb(47,47,47);");
    auto* behind = new QLabel("the window behind the veil", window);
    behind->setGeometry(10, 10, 300, 20);
    // Created after the label, so it lies above it: Qt stacks later children on top. It covers the
    // whole 460 x 200 area this sample is given on the page, and the label shows how much the veil
    // lets through.
    auto* overlay = new zo::photoshop_waiting_overlay(false, window);
    overlay->setGeometry(0, 0, 460, 200);
    overlay->set_title("Waiting for Photoshop");
    overlay->set_text("Sending the developed image to Photoshop");
    // The animation is moved on by hand, so that a still picture shows it part of the way through.
    overlay->tick();
    overlay->tick();
    overlay->tick();   // two dots
    return window;
}

QWidget* dialogs_panels_page()
{
    lfgui::qt_hybrid* root = dark_root();
    place(root, folds_and_hotspots(), 20, 20, 560, 330);
    place(root, message_box_sample(), 20, 370, 560, 160);
    place(root, input_dialog_sample(), 20, 560, 360, 120);

    auto* about = embedded(new zo::dialog_about(nullptr, true, "#logobg{ background-image:url(:/images/Head.png);}", 97, 10));
    about->default_3rdparty_libs(true, true);
    place(root, about, 620, 20, about->width(), about->height());
    // The about box starts at 20, so 40 plus its height leaves a gap of 20: a box 300 pixels high
    // ends at 320 and the overlay starts at 340.
    place(root, overlay_sample(), 620, 40 + about->height(), 460, 200);

    auto* credits = embedded(new zo::dialog_3rd_part_lib_info(nullptr));
    // The entry is added before sizeHint() is asked below, so the size can take its text into
    // account.
    credits->add_entry({"FreeImage", "This software uses the FreeImage open source image library.", QString()});
    place(root, credits, 400, 580, credits->sizeHint().width(), credits->sizeHint().height());
    return root;
}

// The Photoshop version selector: with releases from a fake registry, and as this system shows
// it (no Photoshop registered). The flat one opens its list a moment after showing.
QWidget* photoshop_page()
{
    lfgui::qt_hybrid* root = dark_root();
    static QTemporaryDir settings_dir;
    // The root owns the settings object, which writes pending changes when it is deleted. The
    // static folder outlives the page, so the file still has a place to go at that moment.
    auto* settings = new QSettings(settings_dir.filePath("photoshop.ini"), QSettings::IniFormat, root);
    // The stored choice is written before the selectors are created, and its 130 matches the 130.0
    // among the fake releases below.
    settings->setValue(zo::photoshop_version_setting().key, "Photoshop.Application.130");

    auto* panel = new QWidget;
    auto* grid = new zo::qt::layout(2, false);
    zo::photoshop_version_selector* flat = nullptr;
    {
        // The fake registry lasts only to the end of this block. The two selectors created inside
        // it find the listed releases, and the third, created after it, meets the real system. The
        // flat pointer is declared outside because the timer needs it later.
        zo_test::scoped_fake_registry registry;
        // The names are in text order, which puts 55.0 after 170.0 although it is the smallest
        // number.
        registry->subkeys = QStringList{"120.0", "130.0", "140.0", "170.0", "55.0"};
        add_row(grid, "selector, label",
                zo::photoshop_version_selector::create(settings, true, false, zo::photoshop_version_setting()));
        flat = zo::photoshop_version_selector::create(settings, false, true, zo::photoshop_version_setting());
        add_row(grid, "selector, flat", flat);
    }
    add_row(grid, "selector, this system",
            zo::photoshop_version_selector::create(settings, false, false, zo::photoshop_version_setting()));
    grid->column_widths = {170, 0};
    panel->setLayout(grid);
    place(root, panel, 20, 20, 560, 140);
    // The combobox is the timer's context, so the call is dropped if the page is deleted within
    // the second. The visibility check covers a selector that exists but is not on screen, where a
    // popup would have nothing to open under.
    QTimer::singleShot(1000, flat->combobox, [flat] {
        if (flat->isVisible())
            flat->combobox->showPopup();
    });
    return root;
}

} // namespace

// Kept in step with make_gallery_page() by hand: a name needs an entry here and a branch there, or
// it is either offered and refused, or accepted and never listed.
QStringList gallery_page_names()
{
    return {"base", "buttons-faders", "dialogs-panels", "views", "photoshop", "image-area"};
}

// Names must match exactly, including case. Each call builds a new page, while the icon files are
// reused between calls. On null the gallery program prints the list of names and exits with 2.
QWidget* make_gallery_page(const QString& name)
{
    if (name == "base")
        return base_page();
    if (name == "buttons-faders")
        return buttons_faders_page();
    if (name == "dialogs-panels")
        return dialogs_panels_page();
    if (name == "views")
        return views_gallery_page();
    if (name == "photoshop")
        return photoshop_page();
    if (name == "image-area")
        return image_area_gallery_page();
    return nullptr;
}

} // namespace zo_test
