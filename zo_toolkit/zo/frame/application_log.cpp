/*
 * Collects process output and directly added text into named tabs and shows them in a filterable
 * window. Stream output goes through the hooks into one shared capture buffer, and a timer tick
 * decodes it and appends it to the application tab; add_data joins at that last step without
 * touching the buffer. Each tab record holds the full text, while its view is only a rendering
 * that can be rebuilt from it whenever the filter or the current tab changes. Building a log hooks
 * nothing: create builds one, publishes it through instance and only then installs it.
 */
#include "zo/frame/application_log.h"

#include "zo/widgets/message_box.h"

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextEdit>

#include <iostream>

namespace zo {

namespace {

application_log* g_instance = nullptr;

// Set by the first install of any log and never cleared: the streams are hooked once per process.
bool g_streams_hooked = false;

void scroll_to_bottom(QTextEdit* view)
{
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

} // namespace

application_log* application_log::instance()
{
    return g_instance;
}

void application_log::create(QObject* parent)
{
    if (g_instance)
        return;
    g_instance = new application_log(parent);
    g_instance->install();
}

application_log::application_log(QObject* parent)
    : QObject(parent)
    , decoder_(QTextCodec::codecForName("UTF-8")->makeDecoder())
    , file_factory_([](const QString& path) { return std::make_unique<QSaveFile>(path); })
{
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &application_log::flush_captured);
    timer_.start();

    auto* grid = new QGridLayout;
    window = new QWidget(nullptr);
    window->resize(800, 300);
    window->setWindowTitle(tr("Application Log"));
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setLayout(grid);

    filter_line = new QLineEdit(window);
    filter_line->setPlaceholderText(QStringLiteral("Filter..."));
    filter_line->setClearButtonEnabled(true);
    grid->addWidget(filter_line, 0, 0);

    save_button = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), tr("Save to disk"), window);
    grid->addWidget(save_button, 0, 2);
    clear_button = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Clear log"), window);
    grid->addWidget(clear_button, 0, 3);
    network_button = new QPushButton(tr("Network report"), window);
    grid->addWidget(network_button, 0, 4);

    tabs = new QTabWidget(window);
    // With only the application tab the bar stays hidden; it appears once a second name gets a
    // tab.
    tabs->setTabBarAutoHide(true);
    grid->addWidget(tabs, 1, 0, 1, 5);

    connect(filter_line, &QLineEdit::textChanged, this, [this] { refresh(tabs->currentIndex()); });
    connect(filter_line, &QLineEdit::returnPressed, this, &application_log::run_command);
    connect(save_button, &QPushButton::clicked, this, &application_log::on_save_clicked);
    connect(clear_button, &QPushButton::clicked, this, &application_log::on_clear_clicked);
    connect(network_button, &QPushButton::clicked, this, &application_log::on_network_clicked);
    connect(tabs, &QTabWidget::currentChanged, this, &application_log::refresh);

    // Comes after the connections above: adding the first tab makes it current, which already runs
    // refresh for it.
    tab_for(QCoreApplication::applicationName());
}

application_log::~application_log()
{
    if (installed_) {
        cout_hook_.reset();
        cerr_hook_.reset();
    }
    timer_.stop();
    // At shut-down the application object is already gone here; its native windows with it.
    if (QCoreApplication::instance())
        window->close();
    window->deleteLater();
    // A log built directly rather than by create was never published, so its end must not clear
    // the pointer to another one.
    if (g_instance == this)
        g_instance = nullptr;
}

void application_log::install()
{
    if (installed_ || g_streams_hooked)
        return;
    installed_ = true;
    g_streams_hooked = true;
    // Both hooks share one buffer and one lock, so text from the two streams lands in the tab in
    // the order it was captured.
    cout_hook_ = std::make_unique<copy_streambuf<char>>(std::cout, capture_, capture_lock_);
    cerr_hook_ = std::make_unique<copy_streambuf<char>>(std::cerr, capture_, capture_lock_);
    // The listing goes to std::cout, which is hooked by now, so it comes back into the window with
    // a later tick.
    register_command(QStringLiteral("help"), [this](const QString&) {
        std::cout << "List of commands:" << std::endl;
        for (const auto& [name, c] : commands_) {
            if (!c.hidden)
                std::cout << "    " << name << std::endl;
        }
    });
}

void application_log::register_command(const QString& name, std::function<void(const QString&)> handler, bool hidden)
{
    // run_command compares against a lower-cased line, so a key with capitals would never match.
    commands_.emplace(name.toLower(), command{std::move(handler), hidden});
}

void application_log::open_log_window()
{
    if (window->isVisible())
        window->activateWindow();
    else
        window->show();
}

application_log::tab& application_log::tab_for(const QString& name)
{
    auto it = tab_map_.find(name);
    if (it != tab_map_.end())
        return it.value();
    tab& t = tab_map_[name];
    t.name = name;
    t.view = new QTextEdit(window);
    t.view->setReadOnly(true);
    // The record is complete before the tab widget announces the new tab, so the refresh that
    // its currentChanged triggers finds it.
    t.index = tabs->addTab(t.view, name);
    return t;
}

void application_log::add_data(QString name, QString data)
{
    show_appended(tab_for(name), data);
}

void application_log::flush_captured()
{
    if (!window->isVisible())
        return;
    std::string bytes;
    {
        // The lock covers only the copy and the reset. Decoding and widget work happen after its
        // release, so writing threads don't wait for the window to update.
        std::lock_guard<std::mutex> guard(capture_lock_);
        bytes = capture_.str();
        capture_.str(std::string());
    }
    // The decoder carries state between ticks: if one tick ends in byte C3 and the next starts
    // with A9, the first yields nothing for it and the second yields "é". A chunk can therefore be
    // empty although bytes were read.
    const QString chunk = decoder_->toUnicode(bytes.data(), static_cast<int>(bytes.size()));
    if (chunk.isEmpty())
        return;
    show_appended(tab_for(QCoreApplication::applicationName()), chunk);
}

void application_log::show_appended(tab& t, const QString& chunk)
{
    t.text += chunk;
    if (filter_line->text().isEmpty()) {
        // A new paragraph, always as plain text: a log line that looks like markup stays as written.
        QTextCursor cursor(t.view->document());
        cursor.movePosition(QTextCursor::End);
        if (!t.view->document()->isEmpty())
            cursor.insertBlock();
        cursor.insertText(chunk);
    } else {
        // Filters the whole text again, not just the chunk, because a line may arrive in pieces:
        // with filter "error", "err" followed by "or 5" matches only once joined.
        t.view->setPlainText(filtered_text(t));
    }
    // A view with the focus keeps its scroll position, so new output doesn't pull the text away
    // from someone reading or selecting in it.
    if (!t.view->hasFocus())
        scroll_to_bottom(t.view);
}

// An empty filter returns the text untouched. Otherwise blank lines are dropped and each kept line
// ends in a newline: "Load ok\n\nERROR disk\n" with filter "error" gives "ERROR disk\n".
QString application_log::filtered_text(const tab& t) const
{
    const QString filter = filter_line->text();
    if (filter.isEmpty())
        return t.text;
    QString kept;
    const QStringList lines = t.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.contains(filter, Qt::CaseInsensitive))
            kept += line + QLatin1Char('\n');
    }
    return kept;
}

void application_log::refresh(int index)
{
    // The tab widget reports -1 when it has no current tab.
    if (index < 0)
        return;
    // The label is the map key, so looking it up finds the existing record instead of making a
    // tab.
    tab& t = tab_for(tabs->tabText(index));
    t.view->setPlainText(filtered_text(t));
    scroll_to_bottom(t.view);
}

void application_log::run_command()
{
    if (tabs->currentIndex() < 0)
        return;
    const QString line = filter_line->text();
    const QString lowered = line.toLower();
    const std::pair<const QString, command>* winner = nullptr;
    for (const auto& entry : commands_) {
        // With commands "log" and "log level", the line "Log Level 3" starts with both, and the
        // longer name wins. No word boundary is needed: "helpme" runs "help" with "me".
        if (lowered.startsWith(entry.first) && (!winner || entry.first.size() > winner->first.size()))
            winner = &entry;
    }
    // Without a match the line stays and goes on acting as a filter.
    if (!winner)
        return;
    // Cut from the line as typed, so arguments keep their case and any leading space: " 3" in the
    // example above.
    winner->second.handler(line.mid(winner->first.size()));
    // Clearing also fires textChanged, so refresh brings back the unfiltered text of the current
    // tab.
    filter_line->clear();
}

void application_log::on_clear_clicked()
{
    if (message_box::question(window, tr("Clear application logs"),
                              tr("Do you really want to clear the application logs?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    // Empties every tab, not just the current one, but keeps the tabs themselves. Text still in
    // the capture buffer is untouched and shows up with a later tick.
    for (tab& t : tab_map_) {
        t.text.clear();
        t.view->clear();
    }
}

void application_log::on_save_clicked()
{
    const QString path = save_log();
    // An empty path means the save failed, and save_log has already shown its warning.
    if (path.isEmpty())
        return;
    message_box::information(window, tr("Application logs saved"), tr("The application logs were saved to\n%1").arg(path),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void application_log::on_network_clicked()
{
    auto* view = new QTextEdit(nullptr);
    view->setReadOnly(true);
    view->setWindowTitle(tr("Network report"));
    view->setWindowModality(Qt::ApplicationModal);
    // The view has no parent, so closing it is what frees it.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setLineWrapMode(QTextEdit::NoWrap);
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    view->setFont(font);
    view->setPlainText(network_report());
    view->setMinimumSize(view->sizeHint());
    view->show();
}

void application_log::set_file_factory(file_factory factory)
{
    file_factory_ = std::move(factory);
}

} // namespace zo
