/*
 * Holds the placement data of one grid position and animates the row and column sizes of the
 * layout that owns it. apply_properties() turns property lists into field values and immediate
 * changes to the held widget and the container, while the QLayoutItem overrides give Qt fixed
 * answers. The animate methods hand pointers to the owner's size vectors to animate(), which
 * writes the targets at once or starts a track_animation. Each animation step changes those
 * vectors and calls relayout(), so the layout itself moves the widgets. Without an owner no
 * animation starts.
 */
#include "zo/widgets/cell.h"

#include "zo/widgets/layout.h"
#include "zo/widgets/layout_properties.h"
#include "zo/widgets/stylesheet.h"

#include <QTimer>

#include <vector>

namespace zo::qt {

namespace {

// One size of a layout: a row height or a column width.
struct track {
    // The vector belongs to the layout. It is kept with an index, not an element's address,
    // because a resize may move the elements; it must stay longer than index while an animation
    // uses it.
    std::vector<int>* sizes;
    int index;
    int target;
    int diff = 0;
    // Has the sign of diff and is subtracted from the size, so a negative step makes the track
    // grow.
    int step = 0;
};

// A running animation: a child of its layout, so it never outlives the tracks it changes.
class track_animation : public QObject {
public:
    track_animation(layout* owner, std::vector<track> tracks, float duration, bool repaint)
        : QObject(owner)
        , owner_(owner)
        , tracks_(std::move(tracks))
        , steps_(duration * 25)
        , repaint_(repaint)
    {
        // 40 ms is 1000 / 25; it must change together with the factor 25 in steps_ and in
        // animate().
        timer_.setInterval(40);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (!advance())
                finish();
        });
    }

    // The first step now, the others from the timer.
    void start()
    {
        if (advance())
            timer_.start();
        else
            finish();
    }

    // A finished animation stays among the layout's children until deleteLater() takes effect, so
    // animate() has to skip it.
    bool is_running() const { return !finished_; }

    bool touches(const track& t) const
    {
        for (const track& mine : tracks_) {
            if (mine.sizes == t.sizes && mine.index == t.index)
                return true;
        }
        return false;
    }

    void finish()
    {
        if (finished_)
            return;
        finished_ = true;
        timer_.stop();
        // Makes up for the remainder lost in truncated steps and for a last step that went too
        // far.
        for (const track& t : tracks_)
            (*t.sizes)[t.index] = t.target;
        show_pass(owner_, repaint_);
        // A direct delete would destroy timer_ inside its own timeout handler and change the child
        // list while animate() walks through it.
        deleteLater();
    }

    static void show_pass(layout* owner, bool repaint)
    {
        owner->relayout();
        QWidget* parent = owner->parentWidget();
        // repaint() paints at once, where update() would wait for the event loop.
        if (repaint && parent)
            parent->window()->repaint();
    }

private:
    // One step; false when the animation is over (all steps done, or a track went past its target).
    bool advance()
    {
        // steps_ may be a fraction: 0.5 s gives 12.5, so the counter values 0 to 12 pass and up to
        // 13 steps run.
        if (!(float(done_steps_) < steps_))
            return false;
        ++done_steps_;
        bool passed = false;
        for (const track& t : tracks_) {
            int& size = (*t.sizes)[t.index];
            size -= t.step;
            passed = passed || (t.diff > 0 && size < t.target) || (t.diff < 0 && size > t.target);
        }
        // Going from 200 to 100 in 0.5 s takes steps of 8, and the thirteenth gives 96. Returning
        // before the layout pass keeps 96 from being laid out; finish() writes 100. One track past
        // its target ends the animation for its other track too.
        if (passed)
            return false;
        show_pass(owner_, repaint_);
        return true;
    }

    layout* owner_;
    std::vector<track> tracks_;
    float steps_;
    int done_steps_ = 0;
    bool repaint_;
    bool finished_ = false;
    QTimer timer_;
};

void animate(layout* owner, std::vector<track> tracks, float duration, bool repaint)
{
    if (!owner)
        return;
    for (QObject* child : owner->children()) {
        // track_animation has no Q_OBJECT, which qobject_cast would need.
        auto* running = dynamic_cast<track_animation*>(child);
        if (!running || !running->is_running())
            continue;
        for (const track& t : tracks) {
            if (running->touches(t)) {
                // Two animations must not change the same entry. Finishing puts the old one's
                // tracks on their targets, so diff below is measured from there: a row on its way
                // from 0 to 100 starts again from 100.
                running->finish();
                break;
            }
        }
    }
    for (track& t : tracks) {
        // The animation indexes the vector without a check, so the entry must exist from here on.
        // New entries start at size 0.
        if (int(t.sizes->size()) <= t.index)
            t.sizes->resize(t.index + 1, 0);
        t.diff = (*t.sizes)[t.index] - t.target;
        if (t.diff == 0)
            return;
    }
    if (duration > 0 && duration * 25 > 0) {
        // Truncation can make the step 0: a difference of 10 over 1 s gives 0.4, so the size stays
        // put for 25 steps and finish() then sets the target.
        for (track& t : tracks)
            t.step = static_cast<int>(float(t.diff) / duration / 25);
        (new track_animation(owner, std::move(tracks), duration, repaint))->start();
        return;
    }
    for (const track& t : tracks)
        (*t.sizes)[t.index] = t.target;
    track_animation::show_pass(owner, repaint);
}

} // namespace

void cell::animate_row_height(int target, float duration)
{
    // Tested before the call because the address of owner->row_heights is formed here.
    if (owner)
        animate(owner, {track{&owner->row_heights, row, target}}, duration, true);
}

void cell::animate_column_width(int target, float duration)
{
    if (owner)
        animate(owner, {track{&owner->column_widths, column, target}}, duration, false);
}

void cell::animate_size(int target_width, int target_height, float duration)
{
    // Both tracks share one animation, so each step changes width and height before a single
    // layout pass.
    if (owner)
        animate(owner,
                {track{&owner->column_widths, column, target_width}, track{&owner->row_heights, row, target_height}},
                duration, false);
}

cell::cell(QWidget* held)
    : container_(new QWidget)
    , widget_(held)
{
}

cell::cell()
    : cell(nullptr)
{
}

// Copies of a cell share one container pointer, so a delete here would leave the other copies with
// a dangling one.
cell::~cell() = default;

void cell::set_margins(float value)
{
    margin_left = margin_right = margin_top = margin_bottom = value;
}

void cell::set_paddings(float value)
{
    padding_left = padding_right = padding_top = padding_bottom = value;
}

// An entry supplies only its id; the value is read from the matching prop:: object during this
// call, so that object must still hold the wanted value. Order matters: margin after margin_top
// overwrites the top margin, while the reverse order keeps it.
void cell::apply_properties(const property_list& a, const property_list& b, const property_list& c)
{
    property_list all;
    for (const property_list* list : {&a, &b, &c})
        all.insert(all.end(), list->begin(), list->end());

    QWidget* held = widget_.data();
    for (const property* p : all) {
        const int id = p->id;
        if (id == prop::margin.id) {
            const auto& v = prop::margin.value;   // top, right, bottom, left
            margin_top = float(v[0]);
            margin_right = float(v[1]);
            margin_bottom = float(v[2]);
            margin_left = float(v[3]);
        } else if (id == prop::margin_top.id) {
            margin_top = float(prop::margin_top.value);
        } else if (id == prop::margin_bottom.id) {
            margin_bottom = float(prop::margin_bottom.value);
        } else if (id == prop::margin_left.id) {
            margin_left = float(prop::margin_left.value);
        } else if (id == prop::margin_right.id) {
            margin_right = float(prop::margin_right.value);
        } else if (id == prop::padding.id) {
            // Same order as margin: top, right, bottom, left.
            const auto& v = prop::padding.value;
            padding_top = float(v[0]);
            padding_right = float(v[1]);
            padding_bottom = float(v[2]);
            padding_left = float(v[3]);
        } else if (id == prop::padding_top.id) {
            padding_top = float(prop::padding_top.value);
        } else if (id == prop::padding_bottom.id) {
            padding_bottom = float(prop::padding_bottom.value);
        } else if (id == prop::padding_left.id) {
            padding_left = float(prop::padding_left.value);
        } else if (id == prop::padding_right.id) {
            padding_right = float(prop::padding_right.value);
        } else if (id == prop::width.id) {
            width = float(prop::width.value);
        } else if (id == prop::height.id) {
            height = float(prop::height.value);
        } else if (id == prop::size.id) {
            width = float(prop::size.value[0]);
            height = float(prop::size.value[1]);
            // Unlike the separate width and height entries, size also fixes the widget itself. The
            // two fields are set even without a widget.
            if (held)
                held->setFixedSize(prop::size.value[0], prop::size.value[1]);
        } else if (id == prop::style.id) {
            if (held) {
                stylesheet sheet;
                sheet.set((held->styleSheet() + prop::style.value).toStdString());
                sheet.apply(held);
            }
        } else if (id == prop::background_style.id) {
            // The texts are joined without a separator, so a declaration needs its closing
            // semicolon when another background entry follows.
            container_->setStyleSheet(container_->styleSheet() + prop::background_style.value);
        } else if (id == prop::transparent.id) {
            container_->setStyleSheet(container_->styleSheet()
                                      + QStringLiteral("background-color:none;background-image:none;"));
        } else if (id == prop::row_height.id) {
            row_height_request = prop::row_height.value;
        } else if (id == prop::row_span.id) {
            row_span = prop::row_span.value;
        } else if (id == prop::column_span.id) {
            column_span = prop::column_span.value;
        } else if (id == prop::column_width.id) {
            column_width_request = prop::column_width.value;
        } else if (id == prop::hidden.id) {
            if (held)
                held->setVisible(false);
        } else if (id == prop::disabled.id) {
            if (held)
                held->setEnabled(false);
        } else if (id == prop::first_column_width.id) {
            first_column_width = prop::first_column_width.value;
        } else if (id == prop::new_line.id) {
            new_line = true;
        } else if (id == prop::offset_x.id) {
            offset_x = prop::offset_x.value;
        } else if (id == prop::offset_y.id) {
            offset_y = prop::offset_y.value;
        } else if (id == prop::offset.id) {
            offset_x = prop::offset.value[0];
            offset_y = prop::offset.value[1];
        } else if (id == prop::widget_size.id || id == prop::widget_size_and_column.id) {
            // Takes the size the widget has at this moment; later resizes are not followed.
            if (held) {
                width = float(held->width());
                height = float(held->height());
                if (id == prop::widget_size_and_column.id)
                    first_column_width = held->width();
            }
        }
    }
}

QSize cell::sizeHint() const
{
    return QSize(100, 100);
}

QSize cell::minimumSize() const
{
    return QSize(100, 100);
}

QSize cell::maximumSize() const
{
    return QSize(100, 100);
}

Qt::Orientations cell::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

// A rectangle from Qt is dropped, since moving the widget here would compete with the layout's own
// pass.
void cell::setGeometry(const QRect&)
{
}

QRect cell::geometry() const
{
    return QRect(0, 0, 100, 100);
}

bool cell::isEmpty() const
{
    // widget_ turns null when the held widget is deleted, so a cell can become empty without any
    // call to it.
    return !placeholder && !widget_;
}

QWidget* cell::widget()
{
    return widget_.data();
}

} // namespace zo::qt
