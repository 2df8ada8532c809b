#pragma once

// The process-wide log sink and its window. Once installed, everything any thread writes to
// std::cout and std::cerr is copied into a capture buffer while it still reaches the console.
// A timer moves the captured text into the window's application tab every 100 ms while the window
// is visible; while it is hidden the text waits, so the first showing catches up with everything.
// Only std::cout and std::cerr are hooked (not std::wcout, std::clog or C stdio).
//
// The window has a filter line that doubles as a command line (longest command-name prefix wins;
// "help" lists the commands), and buttons to save a report to the desktop, clear the log and show
// a network report. It never keeps the application running and closing it never ends it.
//
// Everything here runs on the GUI thread, except writes to the hooked streams (any thread).
// Lock order: the console lock of the message handler may be held when the capture lock is taken,
// never the other way round.

#include "zo/core/qstring_ostream.h"
#include "zo/frame/copy_streambuf.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

class QLineEdit;
class QPushButton;
class QSaveFile;
class QTabWidget;
class QTextDecoder;
class QTextEdit;
class QWidget;

namespace zo {

class application_log : public QObject {
    Q_OBJECT
public:
    struct tab {
        QString name;              // also its label in the tab widget
        QTextEdit* view = nullptr; // owned by the tab widget
        QString text;              // everything appended since the last clear, unfiltered
        int index = -1;            // position the tab widget gave it; -1 while it has no view
    };

    struct command {
        std::function<void(const QString& arguments)> handler; // gets the rest of the command line
        bool hidden = false;                                   // not listed by "help"
    };

    // The one log of the process: null until create has run; not to be used once the log's parent
    // (the application object) is destroyed.
    static application_log* instance();

    // Creates the log as a child of `parent` and installs it, unless a log exists already.
    static void create(QObject* parent);

    // Builds the (hidden) window with the application tab and starts the timer; hooks nothing.
    explicit application_log(QObject* parent = nullptr);

    // Gives the streams their own buffers back (when this object hooked them) and drops the
    // window; text still waiting in the capture buffer is dropped with it.
    ~application_log() override;

    // Hooks std::cout, then std::cerr, and registers "help". Does nothing when this object or any
    // earlier one of the process has hooked the streams.
    void install();

    // Adds a command under the lower-cased name unless that name is taken (the first one stays).
    void register_command(const QString& name, std::function<void(const QString&)> handler, bool hidden = false);

    // Appends text to the named tab (made on first use) and shows it, visible window or not.
    // Touches widgets: other threads reach it through a queued QMetaObject::invokeMethod.
    Q_INVOKABLE void add_data(QString name, QString data);

    // The tab of that name, made on first use.
    tab& tab_for(const QString& name);

    // The timer's tick: moves captured text into the application tab while the window is visible.
    void flush_captured();

    // Return in the filter line: runs the command with the longest name that prefixes the line
    // (compared in lower case) with the rest of the line, then clears the line.
    void run_command();

    // "Application: <name> (<version>)", install folder, date, the network report and every tab's
    // text, parted by lines of 80 '-'. Text still in the capture buffer is not part of it.
    QString system_report();

    // Per interface: "Interface: <name> (<human name>) HW: <address>", a tab and its set flags
    // joined by '|', then "\tAddress: <ip>/<prefix>" per address entry; each line ends in '\n'.
    QString network_report() const;

    // Where save_log writes the file; tests replace it to make writes fail.
    using file_factory = std::function<std::unique_ptr<QSaveFile>(const QString& path)>;
    void set_file_factory(file_factory factory);

    const std::map<QString, command>& commands() const { return commands_; }
    const QMap<QString, tab>& tabs_by_name() const { return tab_map_; }

    // The window and its parts (the window is top-level and owned by the log).
    QWidget* window = nullptr;
    QLineEdit* filter_line = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* network_button = nullptr;
    QTabWidget* tabs = nullptr;

public slots:
    // Shows the window, or activates it when it is visible already.
    void open_log_window();

    // Writes the system report as "<application> Log <seconds since 1970>.log" into the desktop
    // folder (made when missing) and returns the path. A file that can't be opened, a short write
    // or a failed flush or commit shows a warning box, leaves no file under the name and returns
    // an empty string.
    QString save_log();

private:
    QString filtered_text(const tab& t) const;
    void show_appended(tab& t, const QString& chunk);
    void refresh(int index);
    void on_save_clicked();
    void on_clear_clicked();
    void on_network_clicked();

    std::ostringstream capture_;               // UTF-8 bytes handed over and not yet in a tab
    std::mutex capture_lock_;                  // guards capture_ and the hooks' pending text
    QTimer timer_{this};                       // 100 ms, for the whole life of the log
    bool installed_ = false;
    std::unique_ptr<copy_streambuf<char>> cout_hook_;
    std::unique_ptr<copy_streambuf<char>> cerr_hook_;
    std::unique_ptr<QTextDecoder> decoder_;    // keeps a character split between two ticks whole
    QMap<QString, tab> tab_map_;
    std::map<QString, command> commands_;
    file_factory file_factory_;
};

} // namespace zo
