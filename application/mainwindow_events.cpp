// The window's events, the display toggles, the mouse over the image view, the about and
// changelog windows and the task queue of the thumbnail worker.

#include "mainwindow.h"

#include "zo/frame/dialog_about.h"
#include "zo/io/raw_decoder.h"
#include "zo/photoshop/photoshop_waiting_overlay.h"
#include "zo/photoshop/psapi.h"
#include "zo/views/dark_styles.h"
#include "zo/views/graphics_view.h"
#include "zo/views/view_widget.h"
#include "zo/views/widget_image_area.h"
#include "zo/widgets/button_combobox.h"
#include "zo/widgets/button_dark.h"
#include "zo/widgets/label.h"
#include "zo/widgets/qt_hybrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iostream>

namespace {

// 5 px when the bar is visible: the view's centre lies that much off its widget's centre.
int bar_allowance(const QScrollBar* bar)
{
    return bar->isVisible() ? 5 : 0;
}

} // namespace

void MainWindow::centre_on_window(QWidget* widget) const
{
    QRect r = widget->geometry();
    const QRect outer = geometry();
    r.moveTo(outer.x() + outer.width() / 2 - r.width() / 2, outer.y() + outer.height() / 2 - r.height() / 2);
    const QScreen* screen = QGuiApplication::primaryScreen();   // the desktop's default screen
    if (screen && screen->geometry().contains(r))
        widget->move(r.topLeft());
}

MainWindow::~MainWindow()
{
    // A running thumbnail task ends by queuing a GUI task; the queue must outlive it.
    stop_thumbnail_renders();
}

void MainWindow::stop_thumbnail_renders()
{
    thumbnails_stopping = true;
    scan_gate.stop();
    // The render under way may wait for a decoder that loops: it is not waited for.
    zo::abandon_image_decodes();
    while (!thumbnail_pool.is_idle()) {
        timespec pause{0, 100000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
}

void MainWindow::when_idle(std::function<void()> act)
{
    if (constructing || image_jobs > 0) {
        waiting_acts.push_back(std::move(act));
        return;
    }
    act();
}

MainWindow::image_job::image_job(MainWindow& window)
    : window(window), gate(window.scan_gate)
{
    ++window.image_jobs;
}

MainWindow::image_job::~image_job()
{
    if (--window.image_jobs == 0)
        window.schedule_waiting_acts();
}

void MainWindow::schedule_waiting_acts()
{
    if (waiting_acts.empty() || waiting_acts_scheduled)
        return;
    waiting_acts_scheduled = true;
    // From the event loop: the job's caller finishes first, as it would have on a busy window.
    QTimer::singleShot(0, this, [this] { run_waiting_acts(); });
}

void MainWindow::run_waiting_acts()
{
    waiting_acts_scheduled = false;
    // An act's own waits may fire this again; the line goes on here, one act after the other.
    if (running_waiting_acts)
        return;
    running_waiting_acts = true;
    while (!constructing && image_jobs == 0 && !waiting_acts.empty()) {
        const std::function<void()> act = std::move(waiting_acts.front());
        waiting_acts.pop_front();
        act();
    }
    running_waiting_acts = false;
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(e)->file();
        when_idle([this, path] { load_image(path, true); });
    }
    return zo::main_window::event(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    QWidget* focus = QApplication::focusWidget();
    if (e->type() == QEvent::MouseButtonPress) {
        auto* menu = qobject_cast<zo::button_combobox*>(focus);
        if (menu && menu->popup && menu->popup->isVisible()) {
            // The press reaches its receiver first; the panel closes right after.
            QPointer<zo::button_combobox> held(menu);
            QTimer::singleShot(1, this, [this, held] {
                if (held)
                    hide_popup(held);
            });
        }
    }
    return QObject::eventFilter(watched, e);
}

void MainWindow::hide_popup(zo::button_combobox* button)
{
    if (button->popup)
        button->popup->hide();
    button->QComboBox::hidePopup();
    button->update();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // A half-built window has no geometry worth keeping, and a job's waits must not see the
    // window go: it closes once it is built and the job has ended.
    if (constructing || image_jobs > 0) {
        e->ignore();
        when_idle([this] { close(); });
        return;
    }
    settings.setValue(QStringLiteral("window_geometry"), saveGeometry());
    zo::main_window::closeEvent(e);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    zo::main_window::resizeEvent(e);
    update();
    const int w = e->size().width();
    const int h = e->size().height();
    if (waiting_overlay)
        waiting_overlay->setFixedSize(w, h);
    if (!sidebar_panel || !sidebar_scroll)
        return;

    // The sidebar box grows with the window but never below the controls' 631 pixels; below
    // that the sidebar scrolls.
    const int d = std::max(h - 207, 631);
    lfgui::qt_hybrid::child_geometry& box = sidebar_panel->children[static_cast<std::size_t>(sidebar_frame_index)];
    box.width = 0;
    box.width_factor = 1.0f;
    box.height = d;
    box.height_factor = 0.0f;
    std::cout << "sidebar->minimumHeight()" << ": " << sidebar_scroll->minimumHeight() << " " << "new_height"
              << ": " << d << " " << std::endl;
    sidebar_panel->setFixedHeight(d);
    sidebar_scroll->setVerticalScrollBarPolicy(h - 1 < 838 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e)
{
    e->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* e)
{
    e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e)
{
    update();
    const QList<QUrl> urls = e->mimeData() ? e->mimeData()->urls() : QList<QUrl>();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    const QString path = urls.first().toLocalFile();
    if (!QFileInfo(path).isFile())
        return;
    e->acceptProposedAction();
    // Loaded from the event loop: the drag's source waits for this handler to return. A drop
    // during a job waits for it.
    QTimer::singleShot(0, this, [this, path] { when_idle([this, path] { load_image(path, true); }); });
}

void MainWindow::run_gui_tasks()
{
    if (gui_task_count <= 0)
        return;
    std::lock_guard<std::mutex> lock(gui_task_mutex);
    while (!gui_task_queue.empty()) {
        gui_task_queue.back()();
        gui_task_queue.pop_back();
        --gui_task_count;
    }
}

void MainWindow::invert_toggled()
{
    update_image();
    update_image();
    settings.setValue(QStringLiteral("invert_colors"), button_invert->isChecked());
}

void MainWindow::hatching_toggled()
{
    update_image();
}

void MainWindow::eye_toggled()
{
    update_image();
}

void MainWindow::link_clicked(QUrl url)
{
    QDesktopServices::openUrl(url);
}

void MainWindow::show_about()
{
    // One for the whole run, without parent: it outlives nothing it depends on.
    static zo::dialog_about* about = nullptr;
    if (!about) {
        about = new zo::dialog_about(nullptr, true, QStringLiteral("#logobg{ background-image:url(:/images/Head.png);}"),
                                     97, 10);
        about->default_3rdparty_libs(true, true);
        auto* changelog = new zo::clickable_label(
            QStringLiteral("<span style=\"color:#728a84; text-decoration:underline;\">") + tr("Changelog") +
            QStringLiteral("</span><br>"));
        changelog->setCursor(Qt::PointingHandCursor);
        about->main_layout->addWidget(changelog, 0, Qt::AlignHCenter);
        connect(changelog, &zo::clickable_label::clicked, this, [this] { show_changelog(); });
        const QSize hint = about->sizeHint();
        about->setFixedHeight(hint.height());
        about->setFixedWidth(static_cast<int>(hint.width() * 1.2));
    }
    centre_on_window(about);
    about->setAttribute(Qt::WA_QuitOnClose, false);
    about->show();
    about->raise();
}

void MainWindow::show_changelog()
{
    static QTextEdit* changelog = nullptr;
    if (!changelog) {
        changelog = new QTextEdit();
        changelog->setHtml(tr("<div style=\"margin:2em;\"><h1>Sarnel Zoze Dazaruvor Changelog</h1><h3>1.0.0</h3><ul>  "
                              "<li>First version</li></ul></div>"));
        changelog->setWindowTitle(tr("Changelog"));
        changelog->resize(700, 700);
        changelog->setMinimumSize(200, 100);
        changelog->setReadOnly(true);
        zo::qt::set_dark_scrollbars<QTextEdit>(changelog);
    }
    changelog->setStyleSheet(
        QStringLiteral("color:rgb(184,196,191);border-color:rgb(99,99,99);font-size:12px;background-color:rgb(47,47,47);"));
    changelog->setAttribute(Qt::WA_QuitOnClose, false);
    changelog->show();
    changelog->raise();
}

void MainWindow::view_mouse_move(QMouseEvent* e)
{
    zo::view_widget* widget = image_area->view_widget;
    zo::graphics_view* view = widget->view;
    const QPoint p = e->pos();
    const QPointF s = view->mapToScene(p);
    const int w = image_area->image_original.width();
    const int h = image_area->image_original.height();
    const Qt::MouseButtons held = e->buttons();

    image_area->setCursor(held != Qt::NoButton ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    if (button_align->isChecked()) {
        image_area->setCursor(Qt::CrossCursor);
    } else if (button_crop->isChecked()) {
        const QRect image_rect(QPoint(0, 0), QPoint(w - 1, h - 1));
        if (crop_rect.isNull() || !image_rect.contains(crop_rect))
            crop_rect = image_rect;
        const int x1 = crop_rect.left();
        const int y1 = crop_rect.top();
        const int a = crop_rect.right() - x1 - 3;
        const int b = crop_rect.bottom() - y1 - 3;
        const float r = 10.0f / widget->zoom();   // 10 screen pixels in image pixels
        const bool right = QRectF(x1 + a - r, y1 - r, 2 * r, b + 2 * r).contains(s);
        const bool left = QRectF(x1 - r, y1 - r, 2 * r, b + 2 * r).contains(s);
        const bool top = QRectF(x1 - r, y1 - r, a + 2 * r, 2 * r).contains(s);
        const bool bottom = QRectF(x1 - r, y1 + b - r, a + 2 * r, 2 * r).contains(s);
        Qt::CursorShape shape = Qt::OpenHandCursor;
        if (right)
            shape = top ? Qt::SizeBDiagCursor : bottom ? Qt::SizeFDiagCursor : Qt::SizeHorCursor;
        else if (left && top)
            shape = Qt::SizeFDiagCursor;
        else if (left && bottom)
            shape = Qt::SizeBDiagCursor;
        else if (top || bottom)
            shape = Qt::SizeVerCursor;
        else if (left)
            shape = Qt::SizeHorCursor;
        image_area->setCursor(shape);

        if (held & Qt::LeftButton) {
            // Each edge stays on the image.
            const int sx = std::clamp(static_cast<int>(s.x()), 0, std::max(w - 1, 0));
            const int sy = std::clamp(static_cast<int>(s.y()), 0, std::max(h - 1, 0));
            if (crop_edge_left)
                crop_rect.setLeft(sx);
            if (crop_edge_right)
                crop_rect.setRight(sx);
            if (crop_edge_top)
                crop_rect.setTop(sy);
            if (crop_edge_bottom)
                crop_rect.setBottom(sy);
            // An edge dragged past its opposite one becomes that side: the crop stays ordered,
            // so what the frame shows is what is cropped (a crossed rectangle would crop a
            // black fill), and the drag goes on with the edge under the mouse.
            if (crop_rect.left() > crop_rect.right()) {
                const int left = crop_rect.right();
                crop_rect.setRight(crop_rect.left());
                crop_rect.setLeft(left);
                std::swap(crop_edge_left, crop_edge_right);
            }
            if (crop_rect.top() > crop_rect.bottom()) {
                const int top = crop_rect.bottom();
                crop_rect.setBottom(crop_rect.top());
                crop_rect.setTop(top);
                std::swap(crop_edge_top, crop_edge_bottom);
            }
        }
    }

    const bool dragging_edge =
        (held & Qt::LeftButton) && (crop_edge_left || crop_edge_right || crop_edge_top || crop_edge_bottom);
    if (held != Qt::NoButton && !dragging_edge) {
        const int cx = view->width() / 2 - bar_allowance(view->verticalScrollBar()) - (p.x() - last_mouse_pos.x());
        const int cy = view->height() / 2 - bar_allowance(view->horizontalScrollBar()) - (p.y() - last_mouse_pos.y());
        view->centerOn(view->mapToScene(QPoint(cx, cy)));
    }
    last_mouse_pos = p;
    image_area->update();
}

void MainWindow::view_pan(int dx, int dy)
{
    zo::graphics_view* view = image_area->view_widget->view;
    const double k = view->transform().m11();
    const int cx = static_cast<int>(view->width() / 2 + dx * k - bar_allowance(view->verticalScrollBar()));
    const int cy = static_cast<int>(view->height() / 2 + dy * k - bar_allowance(view->horizontalScrollBar()));
    view->centerOn(view->mapToScene(QPoint(cx, cy)));
}

void MainWindow::view_clicked()
{
    update();
}

void MainWindow::view_drop(QDropEvent* e)
{
    dropEvent(e);
}
