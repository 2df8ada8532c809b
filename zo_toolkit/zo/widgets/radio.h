#pragma once

#include <QRadioButton>

namespace zo {

// A QRadioButton under the toolkit's name, for style sheets that select zo--radio.
class radio : public QRadioButton {
    Q_OBJECT
public:
    explicit radio(const QString& text = QString(), QWidget* parent = nullptr);
};

} // namespace zo
