// TZoLabel: a label that can be highlighted.
#pragma once

#include <QLabel>
#include <QString>

namespace zo {

// Label; highlighted labels (required values) use the palette's highlight colour.
class TZoLabel : public QLabel {
    Q_OBJECT
public:
    explicit TZoLabel(const QString& text = {}, QWidget* parent = nullptr);
    void SetHighlight(bool on);
    bool Highlight() const { return highlight_; }

private:
    bool highlight_ = false;
};

}  // namespace zo
