#include "support/widget_gallery.h"

#include "zo/widgets/checkbox.h"
#include "zo/widgets/combobox.h"
#include "zo/widgets/label.h"
#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"
#include "zo/widgets/lineedit.h"
#include "zo/widgets/qt_hybrid.h"
#include "zo/widgets/radio.h"
#include "zo/widgets/spinbox.h"
#include "zo/widgets/textedit.h"

#include <QPainter>

namespace zo_test {

// widget_gallery_views.cpp
QWidget* views_gallery_page();

namespace {

namespace prop = zo::qt::prop;

// The main window's central container: text and frame colours cascade to every child.
lfgui::qt_hybrid* dark_root()
{
    auto* root = new lfgui::qt_hybrid;
    root->setStyleSheet("color:rgb(184,196,191);border-color:rgb(99,99,99);font-size:12px;background-color:rgb(47,47,47);");
    root->add_paint_handler([root](QPainter& p) { p.fillRect(root->rect(), QColor(23, 23, 23)); });
    return root;
}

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
    zo::qt::cell left(new QLabel(caption));
    left.apply_properties(prop::row_height(height + 6), prop::margin(3, 0, 3, 0));
    grid->add(left);
    zo::qt::cell right(control);
    right.apply_properties(prop::height(height));
    grid->add(right);
}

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

    zo::qt::cell wide(new QLabel("a cell spanning both columns, centred, 300 px"));
    wide.apply_properties(prop::column_span(2), prop::row_height(30), prop::width(300));
    grid->add(wide);

    grid->column_widths = {170, 0};
    panel->setLayout(grid);
    return panel;
}

// The embedded widget images, enlarged where they are tiny.
QWidget* resources_panel()
{
    auto* view = new zo::label;
    view->on_paint = [](QPainter& p) {
        p.setPen(QColor(184, 196, 191));
        int x = 0;
        for (const char* set : {"dark", "header", "blank"}) {
            for (const char* state : {"normal", "pressed"}) {
                const QImage nine(QString(":/gui/button/%1_%2.png").arg(set, state));
                p.drawImage(QRect(x, 18, 36, 36), nine);
                x += 44;
            }
        }
        p.drawText(0, 12, "button nine-patches ×4: dark, header, blank");
        x = 0;
        for (const char* name : {"unchecked", "checked", "disabled_unchecked", "disabled_checked"}) {
            p.drawImage(QRect(x, 78, 32, 32), QImage(QString(":/gui/checkbox/%1.png").arg(name)));
            x += 40;
        }
        p.drawText(0, 72, "check box indicators ×2");
        p.drawImage(QPoint(170, 78), QImage(":/gui/combobox/arrow.png"));
        p.drawImage(QRect(210, 78, 19, 19), QImage(":/gui/fader/slider_knob.png"));
        p.drawImage(QPoint(240, 78), QImage(":/gui/fader/slider_knob.png"));

        p.drawText(0, 134, "vertical fader frames 0, 60, 120");
        x = 0;
        for (const char* strip : {"fader_normal_center_mark_vertical", "fader_normal_no_center_mark_vertical"}) {
            const QImage frames(QString(":/gui/fader/%1.png").arg(strip));
            for (int i : {0, 60, 120}) {
                p.drawImage(QRect(x, 140, 22, 230), frames, QRect(i * 40 + 9, 10, 22, 230));
                x += 34;
            }
            x += 20;
        }
        p.drawText(250, 134, "view background");
        p.fillRect(QRect(250, 140, 160, 100), QBrush(QImage(":/gui/graphics_view/background.png")));

        p.drawText(0, 392, "logo and about band");
        p.fillRect(QRect(0, 400, 458, 97), QBrush(QImage(":/images/Head.png")));
        p.drawImage(QRect(0, 400 + 10, int(458 * 87 / 140.0), 87), QImage(":/images/logo.png"));
        p.drawImage(QPoint(0, 505), QImage(":/images/logo.png"));
    };
    return view;
}

QWidget* base_page()
{
    lfgui::qt_hybrid* root = dark_root();
    place(root, controls_panel(), 20, 20, 560, 720);
    place(root, resources_panel(), 620, 20, 470, 650);

    auto* centred = new QLabel("lfgui::qt_hybrid: centred at the bottom, any size");
    lfgui::qt_hybrid::child_geometry g;
    g.widget = centred;
    centred->setParent(root);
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

} // namespace

QStringList gallery_page_names()
{
    return {"base", "views"};
}

QWidget* make_gallery_page(const QString& name)
{
    if (name == "base")
        return base_page();
    if (name == "views")
        return views_gallery_page();
    return nullptr;
}

} // namespace zo_test
