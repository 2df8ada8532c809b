#pragma once

#include <QTextEdit>

namespace zo {

// A QTextEdit under the toolkit's name, for style sheets that select zo--textedit.
class textedit : public QTextEdit {
    Q_OBJECT
public:
    explicit textedit(QWidget* parent = nullptr);
};

} // namespace zo
